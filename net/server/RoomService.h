#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/http/MetricsEndpoint.h"
#include "net/server/FrontEndRunner.h"
#include "net/server/RoomServerRunner.h"

namespace net {

// The partyrun-rooms process: its relays, each serving on a thread of its own, the front end
// when it runs shards, and the operator's health and metrics endpoint over all of them.
//   shards -1, no front: one relay on the port (clients speak to it directly)
//   shards N, no front:  a front end on the port, N shards on the ports after it (0: the
//                        front end alone, its shards on other hosts)
//   front HOST:PORT:     max(N, 1) shards on the port and after, registering with that front end
class RoomService {
 public:
  struct Options {
    RoomServerRunner::Options relay;
    engine::MetricsEndpoint::Options metrics{"127.0.0.1", 9055};
    int shards = -1;
    std::string front;
    // Shards prove it to the front end. Empty with local shards only: one is made up at start.
    std::string secret;
    // The host that clients reach this process's shards at; empty: the bind address, or
    // 127.0.0.1 when binding every address.
    std::string advertiseHost;
    int64_t beatMicros = 1'000'000;
    int64_t shardTimeoutMicros = 3'000'000;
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

  // The port clients know: the front end's when there is one.
  uint16_t Port() const;
  uint16_t RelayPort(size_t shard = 0) const;
  int MetricsPort() const { return metrics_ ? metrics_->Port() : 0; }
  bool Healthy(std::string& reason) const;
  std::string MetricsPage() const;

 private:
  bool StartShards(const std::string& front);
  ShardLinkSettings LinkFor(size_t index, uint16_t port, const std::string& front) const;

  engine::Log& log_;
  Options options_;
  std::unique_ptr<FrontEndRunner> frontEnd_;
  std::vector<std::unique_ptr<RoomServerRunner>> relays_;
  std::unique_ptr<engine::MetricsEndpoint> metrics_;
  std::atomic<bool> stopping_{false};
};

}  // namespace net
