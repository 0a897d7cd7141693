#include "game/match/MatchBackend.h"

#include <algorithm>

#include "engine/core/App.h"
#include "game/account/backend/BackendClient.h"

namespace game {

BackendReply BackendReply::Failed(std::string error) {
  BackendReply reply;
  engine::HttpResponse response;
  response.transportFailed = true;
  response.error = std::move(error);
  reply.Complete(std::move(response));
  return reply;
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
  auto pending = std::make_unique<Pending>();
  pending->handle = BackendClient::Of(app_).PostForm(path, std::move(fields));
  BackendReply reply = pending->reply;
  pending_.push_back(std::move(pending));
  return reply;
}

void HttpMatchBackend::OnFrameStart() {
  // The backend client polls its transfers in its own frame hook; this only hands them on.
  std::erase_if(pending_, [](const std::unique_ptr<Pending>& p) {
    if (!p->handle.IsDone()) return false;
    p->reply.Complete(p->handle.Result());
    return true;
  });
}

}  // namespace game
