/*
 * Records each request and answers it from the script, or with the default reply when there is
 * none. Both GET and POST on any path go to Answer, which runs on the server's threads, so
 * requests_ is touched under the mutex.
 */
#include "tests/support/ScriptedBackend.h"

#include <algorithm>

namespace testing_support {

ScriptedBackend::ScriptedBackend(Script script) : script_(std::move(script)) {
  auto answer = [this](const httplib::Request& in, httplib::Response& out) { Answer(in, out); };
  server_.Http().Get(".*", answer);
  server_.Http().Post(".*", answer);
  server_.Start();
}

ScriptedBackend::~ScriptedBackend() {
  server_.Stop();
}

std::vector<ScriptedBackend::Request> ScriptedBackend::Requests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return requests_;
}

void ScriptedBackend::Answer(const httplib::Request& in, httplib::Response& out) {
  Request request{in.method, in.path, in.body, in.get_header_value("Cookie"), in.target};
  int earlier = 0;
  {
    // Counting and recording share one lock, so two requests to one path at the same moment still
    // get 0 and 1.
    std::lock_guard<std::mutex> guard(mutex_);
    earlier = static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                             [&](const Request& r) { return r.path == in.path; }));
    requests_.push_back(request);
  }
  // Called outside the lock, so a script may itself call Requests().
  Reply reply = script_ ? script_(request, earlier) : Reply{};
  out.status = reply.status;
  for (const auto& [name, value] : reply.headers) out.set_header(name, value);
  out.set_content(reply.body, reply.contentType);
}

}  // namespace testing_support
