#include "apps/partyrun/BackendSetup.h"

#include "backend/EmbeddedServer.h"
#include "backend/api/ServiceSettings.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendConfig.h"

namespace partyrun {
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

BackendSetup::BackendSetup() = default;

BackendSetup::~BackendSetup() = default;

void BackendSetup::AddClient(engine::App& app) {
  auto config = game::BackendConfig::From(app.settings());
  if (config.baseUrl.empty()) {
    embeddedLog_ = std::make_unique<engine::Log>(engine::Log::Options{
        "backend", false, (app.options().userDataDir / "backend.log").string()});
    try {
      embedded_ = StartEmbedded(app, *embeddedLog_);
      config.baseUrl = embedded_->BaseUrl();
    } catch (const std::exception& e) {
      app.log().Error(std::string("embedded backend did not start: ") + e.what());
    }
  }
  auto& client = app.AddService(std::make_unique<game::BackendClient>(std::move(config)));
  baseUrl_ = client.BaseUrl();
}

}  // namespace partyrun
