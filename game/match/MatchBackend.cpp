/*
 * Sends the match flow's requests through the backend client and turns each transfer into a reply
 * that a routine can await. Track keeps the HTTP handle beside a copy of the reply, and both
 * copies share one state, so completing the stored copy in OnFrameStart also settles the one the
 * caller holds.
 */
#include "game/match/MatchBackend.h"

#include <algorithm>

#include "engine/core/App.h"
#include "game/account/backend/BackendClient.h"

namespace game {

// The reply is already done when it is returned, so the caller finds the error in the response
// without waiting.
BackendReply BackendReply::Failed(std::string error) {
  BackendReply reply;
  engine::HttpResponse response;
  response.transportFailed = true;
  response.error = std::move(error);
  reply.Complete(std::move(response));
  return reply;
}

BackendReply MatchBackend::Send(Request request) {
  if (request.method != engine::HttpMethod::Post) {
    return BackendReply::Failed("this backend serves form posts only");
  }
  return PostForm(request.path, std::move(request.fields));
}

MatchBackend& MatchBackend::Of(engine::App& app) {
  if (auto* backend = app.Service<MatchBackend>()) return *backend;
  return app.AddService<MatchBackend>(std::make_unique<HttpMatchBackend>(app));
}

struct HttpMatchBackend::Pending {
  engine::HttpHandle handle;
  BackendReply reply;
};

HttpMatchBackend::HttpMatchBackend(engine::App& app) : app_(app) {}

HttpMatchBackend::~HttpMatchBackend() = default;

BackendReply HttpMatchBackend::PostForm(const std::string& path, FormFields fields) {
  return Track(BackendClient::Of(app_).PostForm(path, std::move(fields)));
}

BackendReply HttpMatchBackend::Send(Request request) {
  auto& client = BackendClient::Of(app_);
  // Only GET is told apart: any other method goes out as a form post, and the fields of a GET are
  // dropped.
  if (request.method == engine::HttpMethod::Get) {
    return Track(client.Get(request.path, std::move(request.headers)));
  }
  return Track(
      client.PostForm(request.path, std::move(request.fields), std::move(request.headers)));
}

BackendReply HttpMatchBackend::Track(engine::HttpHandle handle) {
  auto pending = std::make_unique<Pending>();
  pending->handle = std::move(handle);
  BackendReply reply = pending->reply;
  pending_.push_back(std::move(pending));
  return reply;
}

void HttpMatchBackend::OnFrameStart() {
  // The backend client polls its transfers in its own frame hook; this only hands them on.
  std::erase_if(pending_, [](const std::unique_ptr<Pending>& p) {
    // Completing and erasing happen in one pass, so a reply is settled once.
    if (!p->handle.IsDone()) return false;
    p->reply.Complete(p->handle.Result());
    return true;
  });
}

}  // namespace game
