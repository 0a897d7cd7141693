#pragma once

#include <memory>
#include <string>

#include "net/server/RoomServer.h"
#include "net/transport/MemoryNetwork.h"
#include "net/view/NetworkService.h"
#include "tests/support/PeerHarness.h"

namespace testing_support {

// The multi-peer harness with a room relay: one RoomServer on an in-memory network driven by the
// same simulated time as the peers, and a NetworkService in every App, connected at start.
class RoomHarness {
 public:
  struct Options {
    PeerHarness::Options peers;
    net::LinkConditions link;
    net::RoomServerSettings server;
    // Every peer's NetworkService settings (the app version and nickname are set per peer).
    net::NetworkServiceSettings service;
    std::string appVersion = "test";
  };

  explicit RoomHarness(Options options);
  ~RoomHarness();

  PeerHarness& peers() { return *peers_; }
  engine::App& app(size_t index) { return peers_->app(index); }
  net::NetworkService& network(size_t index);
  net::RoomClient& client(size_t index) { return network(index).client(); }
  net::RoomServer& server() { return *server_; }
  net::MemoryNetwork& memory() { return memory_; }
  size_t size() const { return peers_->size(); }

  void Tick(int ticks = 1) { peers_->Tick(ticks); }
  bool RunUntil(const std::function<bool()>& done, int maxTicks) {
    return peers_->RunUntil(done, maxTicks);
  }
  // Every peer connected and ready.
  bool ConnectAll(int maxTicks = 500);
  // Peer 0 creates the room (its master) with maxPlayers seats; the others join it in order.
  bool JoinAll(const std::string& room, int maxTicks = 500, int maxPlayers = 20);

  static constexpr const char* kAddress = "rooms";

 private:
  net::MemoryNetwork memory_;
  std::unique_ptr<net::MemoryTransport> serverTransport_;
  std::unique_ptr<engine::Log> serverLog_;
  std::unique_ptr<net::RoomServer> server_;
  std::unique_ptr<PeerHarness> peers_;
  int64_t lastMicros_ = 0;
};

}  // namespace testing_support
