#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "net/server/MetricsEndpoint.h"
#include "net/server/RoomServerRunner.h"

namespace net {

// The partyrun-rooms process: its relays, each serving on a thread of its own, and the
// operator's health and metrics endpoint over all of them.
class RoomService {
 public:
  struct Options {
    RoomServerRunner::Options relay;
    MetricsEndpoint::Options metrics;
    // A relay whose loop has not gone round for this long is reported unhealthy.
    int64_t stallMicros = 2'000'000;
  };

  RoomService(engine::Log& log, Options options);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // Binds every port; false (the reasons logged) when one cannot be had.
  bool Start();
  // Serves until `waitForStop` returns (it blocks until the process is asked to stop), then
  // shuts every relay down cleanly.
  void Run(const std::function<void()>& waitForStop);

  uint16_t RelayPort(size_t shard = 0) const;
  int MetricsPort() const { return metrics_ ? metrics_->Port() : 0; }
  bool Healthy(std::string& reason) const;
  std::string MetricsPage() const;

 private:
  engine::Log& log_;
  Options options_;
  std::vector<std::unique_ptr<RoomServerRunner>> relays_;
  std::unique_ptr<MetricsEndpoint> metrics_;
  std::atomic<bool> stopping_{false};
};

}  // namespace net
