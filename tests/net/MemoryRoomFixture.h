#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/transport/MemoryNetwork.h"

namespace net::testing {

// One simulated player: a client on its own memory endpoint plus a recorder of every callback,
// as lines such as "rpc Go 2 [1]" that tests compare as sequences.
struct TestPeer {
  std::string nickname;
  std::unique_ptr<MemoryTransport> transport;
  std::unique_ptr<RoomClient> client;
  std::vector<std::string> events;
  std::vector<std::string> calls;  // rpc, instantiate and destroy lines only, in delivery order
  DisconnectCause lastCause = DisconnectCause::Timeout;
  std::string lastDetail;
  JoinError lastJoinError = JoinError::Count;

  void Record(std::string line) { events.push_back(std::move(line)); }
  bool Saw(const std::string& line) const;
  void ClearLog() {
    events.clear();
    calls.clear();
  }
};

std::string Describe(const RpcEvent& e);
// Installs callbacks on p.client that fill p.events and p.calls.
void AttachRecorder(TestPeer& p);

// A room server and any number of clients over one MemoryNetwork, stepped together.
class MemoryRoomFixture : public ::testing::Test {
 protected:
  explicit MemoryRoomFixture(RoomServerSettings settings = {});

  TestPeer& AddPeer(const std::string& nickname, bool connect = true);
  // Connected and inside the named room (created by the first, joined by the rest).
  TestPeer& AddPlayerInRoom(const std::string& nickname, const std::string& room,
                            const RoomOptions& options = {});
  void Step(int64_t micros = 1000);
  void RunMs(int ms);
  // Long enough for whatever is under way to arrive, and what it sets off (a kick's departure
  // notice, a redirect's second request): two send ticks of the server and a little.
  void Settle();
  // Steps in 1 ms increments until pred holds, at most maxMs of simulated time.
  bool RunUntil(const std::function<bool()>& pred, int maxMs = 2000);
  void Reconnect(TestPeer& peer);

  MemoryNetwork network_{42};
  engine::Log log_{engine::Log::Options{"net-test", false, ""}};
  std::unique_ptr<MemoryTransport> serverTransport_;
  std::unique_ptr<RoomServer> server_;
  std::vector<std::unique_ptr<TestPeer>> peers_;
};

}  // namespace net::testing
