#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Log.h"

namespace httplib {
class Server;
}

namespace engine {

// What an operator's tools ask a service, on an HTTP address of its own (loopback unless
// the settings say otherwise, so the figures are never on the players' address by accident):
// GET /health answers 200 "ok" or 503 with the reason, GET /metrics the Prometheus text page.
// Both are computed by the callbacks, which run on the endpoint's own thread.
class MetricsEndpoint {
 public:
  struct Options {
    std::string bind = "127.0.0.1";
    int port = -1;  // 0: any free port; below 0: no endpoint
  };
  // True when healthy; otherwise `reason` says what is wrong.
  using Health = std::function<bool(std::string& reason)>;
  using Page = std::function<std::string()>;

  MetricsEndpoint(engine::Log& log, Options options, Health health, Page metrics);
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // Binds and starts serving; false with the reason logged when the address cannot be had.
  bool Start();
  int Port() const { return port_; }
  void Stop();

 private:
  engine::Log& log_;
  Options options_;
  Health health_;
  Page metrics_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace engine
