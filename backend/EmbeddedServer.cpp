#include "backend/EmbeddedServer.h"

#include <chrono>

namespace backend {

EmbeddedServer::EmbeddedServer(Options options) {
  Service::Options serviceOptions;
  serviceOptions.database = std::move(options.database);
  serviceOptions.settings = std::move(options.settings);
  // Inside the game nobody scrapes it, and a fixed port would clash between games on one host.
  serviceOptions.settings.metricsPort = -1;
  serviceOptions.bind = "127.0.0.1";
  serviceOptions.port = 0;
  serviceOptions.log = options.log;
  serviceOptions.clock = std::move(options.clock);
  service_ = std::make_unique<Service>(std::move(serviceOptions));
  port_ = service_->Bind();
  baseUrl_ = "http://127.0.0.1:" + std::to_string(port_);
  // The socket already listens, so requests made before the loop runs wait in its queue.
  thread_ = std::thread([this] {
    service_->Run();
    finished_ = true;
  });
}

EmbeddedServer::~EmbeddedServer() {
  // The loop ignores Stop() until it runs, so wait for it to have started.
  while (thread_.joinable() && !finished_ && !service_->IsRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  service_->Stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace backend
