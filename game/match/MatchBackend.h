#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpResponse.h"

namespace engine {
class App;
class HttpHandle;
}  // namespace engine

namespace game {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// A backend reply that a routine can await: `const engine::HttpResponse& r = co_await reply;`.
class BackendReply {
 public:
  struct State {
    bool done = false;
    engine::HttpResponse response;
  };
  BackendReply() : state_(std::make_shared<State>()) {}
  explicit BackendReply(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool IsDone() const { return state_->done; }
  const engine::HttpResponse& Result() const { return state_->response; }
  // Settles the reply (a scripted backend, or the adapter over the HTTP client).
  void Complete(engine::HttpResponse response) const {
    state_->response = std::move(response);
    state_->done = true;
  }

  static BackendReply Failed(std::string error);

 private:
  std::shared_ptr<State> state_;
};

// The backend as the match flow speaks to it: form posts to a path under the configured base
// address. The round controller's result report goes through here, so tests can script replies.
class MatchBackend : public engine::AppService {
 public:
  // One request as the match flow sends it: a GET (no form) or a form POST, with headers such as
  // the `seed`.
  struct Request {
    engine::HttpMethod method = engine::HttpMethod::Post;
    std::string path;
    FormFields fields;
    engine::HttpHeaders headers;
  };

  virtual BackendReply PostForm(const std::string& path, FormFields fields) = 0;
  // Any request. A backend that serves only plain posts (a test's) sends a POST's form without
  // its headers and fails a GET.
  virtual BackendReply Send(Request request);

  // The App's backend for the match flow; the one over the backend client unless another (a
  // scripted one in tests) was added first.
  static MatchBackend& Of(engine::App& app);
};

// Over the App's one backend client (its base address, cookie jar and HTTP client).
class HttpMatchBackend : public MatchBackend {
 public:
  explicit HttpMatchBackend(engine::App& app);
  ~HttpMatchBackend() override;

  BackendReply PostForm(const std::string& path, FormFields fields) override;
  BackendReply Send(Request request) override;
  void OnFrameStart() override;

 private:
  struct Pending;
  BackendReply Track(engine::HttpHandle handle);
  engine::App& app_;
  std::vector<std::unique_ptr<Pending>> pending_;
};

}  // namespace game
