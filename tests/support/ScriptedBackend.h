#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ScriptedServer.h"

namespace testing_support {

// The backend as the game's HTTP client meets it, in the test's process on loopback: it records
// every request, in order, and answers each from a script. Tests point the game at BaseUrl().
class ScriptedBackend {
 public:
  struct Request {
    std::string method;  // "GET", "POST"
    std::string path;
    std::string body;    // a form post's fields, encoded as sent
    std::string cookie;  // the Cookie header, empty when none was sent
    std::string target;  // the request target as sent: its percent-encoding kept
  };
  struct Reply {
    int status = 200;
    std::string body = R"({"success":true,"message":"ok"})";
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Answers a request; `earlier` counts the requests to the same path before it.
  using Script = std::function<Reply(const Request& request, int earlier)>;

  // Without a script every request gets the default reply.
  explicit ScriptedBackend(Script script = {});
  ~ScriptedBackend();
  ScriptedBackend(const ScriptedBackend&) = delete;
  ScriptedBackend& operator=(const ScriptedBackend&) = delete;

  std::string BaseUrl() const { return server_.Url(""); }
  int Port() const { return server_.Port(); }
  // What was heard so far (requests are answered on the server's threads).
  std::vector<Request> Requests() const;
  // Stops answering: later requests fail as unreachable.
  void Stop() { server_.Stop(); }

 private:
  void Answer(const httplib::Request& in, httplib::Response& out);

  Script script_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  ScriptedServer server_;
};

}  // namespace testing_support
