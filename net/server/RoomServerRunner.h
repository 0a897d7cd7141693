#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/Log.h"
#include "net/server/RoomServer.h"
#include "net/server/ShardLink.h"
#include "net/transport/ENetTransport.h"

namespace net {

// The real server's run loop: one thread, ENet on a UDP port, the wall clock, a statistics line
// every interval, and a clean shutdown that tells every peer "shut down".
class RoomServerRunner {
 public:
  struct Options {
    std::string bind = "0.0.0.0";
    uint16_t port = 5055;  // 0: any free port
    RoomServerSettings server;
    int64_t statsIntervalMicros = 60'000'000;
    int64_t shutdownGraceMicros = 1'000'000;
    // The shortest time between two passes over the socket. Every pass walks every connected
    // peer (ENet); waiting lets datagrams gather so one pass takes them all, at the cost of that
    // wait on the way in. 0 (the default): back to the socket at once.
    int64_t minSocketPassMicros = 0;
    // How long a peer may leave the relay's reliable messages unanswered before it is dropped.
    // 0: after 5 to 15 s, by the number of times they were sent.
    uint32_t peerTimeoutMs = 0;
    // The longest wait before a reliable message is sent again; 0: ENet's own, doubling.
    uint32_t maxResendWaitMs = 0;
    // Set: this relay is a shard that registers with a front end.
    std::optional<ShardLinkSettings> link;
  };

  RoomServerRunner(engine::Log& log, Options options);
  ~RoomServerRunner();

  // Binds the port; false (with the reason logged) when that fails. A shard whose link names
  // its own port gets the link from `link` once the port is bound.
  bool Start(const std::function<ShardLinkSettings(uint16_t port)>& link = {});
  uint16_t Port() const;
  // Serves until stop() returns true (asked about every few milliseconds), then shuts down.
  void Run(const std::function<bool()>& stop);
  RoomServer::Stats Stats() const;

  // Safe from any thread: the figures as of the loop's last publication (every few
  // milliseconds), and when the loop last went round, 0 before it started.
  struct Published {
    RoomServer::Stats stats;
    int64_t lastLoopMicros = 0;
    bool running = false;
    bool registered = false;  // with its front end, when it has one
  };
  Published Snapshot() const;

 private:
  void LogStats();
  void Publish(int64_t now, bool running);

  engine::Log& log_;
  Options options_;
  std::unique_ptr<ENetTransport> transport_;
  std::unique_ptr<RoomServer> server_;
  std::unique_ptr<ENetTransport> linkTransport_;
  std::unique_ptr<ShardLink> link_;
  mutable std::mutex publishedMutex_;
  Published published_;
};

int64_t SteadyMicros();

}  // namespace net
