/*
 * Runs a room server's loop on a background thread from construction to destruction.
 */
#include "net/server/EmbeddedRooms.h"

namespace net {

EmbeddedRooms::EmbeddedRooms(engine::Log& log, RoomServerSettings settings) {
  RoomServerRunner::Options options;
  options.bind = "127.0.0.1";
  options.port = 0;
  options.server = std::move(settings);
  runner_ = std::make_unique<RoomServerRunner>(log, options);
  if (!runner_->Start()) return;
  port_ = runner_->Port();
  started_ = true;
  thread_ = std::thread([this] { runner_->Run([this] { return stop_.load(); }); });
}

EmbeddedRooms::~EmbeddedRooms() {
  stop_ = true;
  // The loop uses runner_ and stop_, so it must end before they are destroyed. After a failed
  // start there is no thread to join.
  if (thread_.joinable()) thread_.join();
}

}  // namespace net
