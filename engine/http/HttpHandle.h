#pragma once

#include <memory>

#include "engine/http/HttpResponse.h"

namespace engine {

// A request in flight. Copies share the same request. A routine can co_await it: it resumes
// once IsDone() holds, and Result() is the reply.
class HttpHandle {
 public:
  HttpHandle() = default;

  // A default-constructed handle is done at once with a transport failure.
  bool IsDone() const { return !state_ || state_->done; }
  const HttpResponse& Result() const { return state_ ? state_->response : Empty(); }

 private:
  friend class HttpClient;
  struct State {
    bool done = false;
    HttpResponse response;
  };
  explicit HttpHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

  static const HttpResponse& Empty() {
    static const HttpResponse kEmpty{true, 0, {}, {}, "no request was sent"};
    return kEmpty;
  }

  std::shared_ptr<State> state_;
};

}  // namespace engine
