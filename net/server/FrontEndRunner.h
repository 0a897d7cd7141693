#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "net/server/FrontEnd.h"
#include "net/transport/ENetTransport.h"

namespace net {

// The front end's run loop: one thread, ENet on the port clients know, the wall clock.
class FrontEndRunner {
 public:
  struct Options {
    std::string bind = "0.0.0.0";
    uint16_t port = 5055;
    FrontEndSettings frontEnd;
  };
  struct Published {
    RoomServer::Stats stats;
    std::vector<FrontEnd::ShardView> shards;
    int64_t lastLoopMicros = 0;
    bool running = false;
  };

  FrontEndRunner(engine::Log& log, Options options);
  ~FrontEndRunner();

  bool Start();
  uint16_t Port() const;
  void Run(const std::function<bool()>& stop);
  // Safe from any thread.
  Published Snapshot() const;

 private:
  void Publish(int64_t now, bool running);

  engine::Log& log_;
  Options options_;
  std::unique_ptr<ENetTransport> transport_;
  std::unique_ptr<FrontEnd> frontEnd_;
  mutable std::mutex publishedMutex_;
  Published published_;
};

}  // namespace net
