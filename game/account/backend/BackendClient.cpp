/*
 * Sends the run's requests through one HttpClient and hands back its handles. Get and PostForm
 * take a path and put the base address in front of it, while Download expects a complete address.
 */
#include "game/account/backend/BackendClient.h"

#include "engine/core/App.h"

namespace game {

BackendClient& BackendClient::Of(engine::App& app) {
  if (auto* client = app.Service<BackendClient>()) return *client;
  return app.AddService(std::make_unique<BackendClient>(BackendConfig::From(app.settings())));
}

// Members initialise in declaration order, so config_ is already filled when http_ and baseUrl_
// read it; the parameter itself has been moved from by then.
BackendClient::BackendClient(BackendConfig config)
    : config_(std::move(config)),
      http_(engine::HttpClient::Options{config_.caFile, "partyrun"}),
      baseUrl_(config_.baseUrl.empty() ? std::string(kUnreachable) : config_.baseUrl) {}

BackendClient::~BackendClient() = default;

engine::HttpHandle BackendClient::Get(const std::string& path, engine::HttpHeaders headers) {
  return http_.Get(Url(path), std::move(headers));
}

engine::HttpHandle BackendClient::PostForm(const std::string& path,
                                           std::vector<std::pair<std::string, std::string>> fields,
                                           engine::HttpHeaders headers) {
  return http_.PostForm(Url(path), std::move(fields), std::move(headers));
}

engine::HttpHandle BackendClient::Download(const std::string& url, const std::string& file) {
  return http_.Download(url, file);
}

}  // namespace game
