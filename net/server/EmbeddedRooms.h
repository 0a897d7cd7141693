#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "net/server/RoomServerRunner.h"

namespace net {

// A room relay inside the game's own process, on a loopback port, served on a thread of its own
// (the same run loop as the stand-alone server), so a single command plays a whole match.
class EmbeddedRooms {
 public:
  // Binds 127.0.0.1 on a free port; Started() says whether that worked.
  EmbeddedRooms(engine::Log& log, RoomServerSettings settings = {});
  ~EmbeddedRooms();
  EmbeddedRooms(const EmbeddedRooms&) = delete;
  EmbeddedRooms& operator=(const EmbeddedRooms&) = delete;

  bool Started() const { return started_; }
  uint16_t Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::unique_ptr<RoomServerRunner> runner_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  bool started_ = false;
  uint16_t port_ = 0;
};

}  // namespace net
