#include "game/account/backend/BackendClient.h"

#include "backend/EmbeddedServer.h"
#include "backend/api/ServiceSettings.h"
#include "engine/core/App.h"

namespace game {
namespace {

// The service logs from its own threads, so it gets a log of its own (a file beside the store)
// rather than the App's, which belongs to the main thread.
std::unique_ptr<backend::EmbeddedServer> StartEmbedded(engine::App& app, engine::Log& log) {
  backend::EmbeddedServer::Options options;
  options.database = (app.options().userDataDir / "backend.db").string();
  options.settings =
      backend::ServiceSettings::FromJson(app.settings().values(), app.options().dataDir / "config");
  options.settings.threads = 2;  // one player's requests
  options.log = &log;
  auto server = std::make_unique<backend::EmbeddedServer>(std::move(options));
  app.log().Info("embedded backend at " + server->BaseUrl());
  return server;
}

}  // namespace

BackendClient& BackendClient::Of(engine::App& app) {
  if (auto* client = app.Service<BackendClient>()) return *client;
  return app.AddService(std::make_unique<BackendClient>(app, BackendConfig::From(app.settings())));
}

BackendClient::BackendClient(engine::App& app, BackendConfig config)
    : config_(std::move(config)), http_(engine::HttpClient::Options{config_.caFile, "partyrun"}) {
  if (config_.baseUrl.empty()) {
    embeddedLog_ = std::make_unique<engine::Log>(engine::Log::Options{
        "backend", false, (app.options().userDataDir / "backend.log").string()});
    try {
      embedded_ = StartEmbedded(app, *embeddedLog_);
    } catch (const std::exception& e) {
      // Failures are not thrown at the player: every request then fails as unreachable, and
      // each caller handles that as its own failure.
      app.log().Error(std::string("embedded backend did not start: ") + e.what());
    }
  }
  baseUrl_ = embedded_                 ? embedded_->BaseUrl()
             : config_.baseUrl.empty() ? std::string(kUnreachable)
                                       : config_.baseUrl;
}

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
