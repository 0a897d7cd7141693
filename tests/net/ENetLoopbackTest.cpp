/*
 * Runs the room server and its clients over real UDP on loopback and checks what players can
 * observe: call order, master hand-over, drops, streaming and version refusal. Most tests add
 * players through the fixture, send through the clients and step until the recorded lines or
 * states match. The version test instead polls a bare transport by hand, and the last two tests
 * use ENetTransport without any room server. Since timing is real, the tests wait for a state to
 * be reached and do not assert how long it took.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "net/protocol/Codec.h"
#include "net/transport/ENetTransport.h"
#include "tests/net/ENetRoomFixture.h"

namespace net::testing {
namespace {

using ::testing::ElementsAre;

class ENetLoopbackTest : public ENetRoomFixture {};

// Which sender's call comes first is left open; what must hold is that A, B and C record the same
// sequence. The late joiner D then has to get the six buffered calls in that sequence too.
TEST_F(ENetLoopbackTest, ViaServerCallsReachEveryPeerInOneOrder) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  for (int i = 1; i <= 3; ++i) {
    a.client->Rpc(5, "Go", RpcMode::AllBufferedViaServer, {Value(i)});
    b.client->Rpc(5, "Go", RpcMode::AllBufferedViaServer, {Value(10 + i)});
  }
  ASSERT_TRUE(
      RunUntil([&] { return a.calls.size() == 6 && b.calls.size() == 6 && c.calls.size() == 6; }));
  EXPECT_EQ(a.calls, c.calls);
  EXPECT_EQ(b.calls, c.calls);

  TestPeer& late = AddPlayerInRoom("D", "r");
  ASSERT_TRUE(RunUntil([&] { return late.calls.size() == 6; }));
  EXPECT_EQ(late.calls, c.calls);
}

// With the relay's send tick on (the default), many calls of two senders and an object's life
// leave batched and still reach everyone in the relay's one order over real UDP.
TEST_F(ENetLoopbackTest, BatchedTrafficKeepsItsOrderOverUdp) {
  // Without a send tick there would be no batching to test, so a changed default must stop the
  // test here.
  ASSERT_GT(server_->Settings().sendTickMs, 0u);
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  // Taken after the joins, so that the comparison at the end covers only the traffic made below.
  RoomServer::Stats before = server_->GetStats();
  std::vector<std::string> lifeAtB;
  for (int i = 0; i < 40; ++i) {
    a.client->Rpc(5, "Go", RpcMode::AllViaServer, {Value(i)});
    b.client->Rpc(5, "Go", RpcMode::AllViaServer, {Value(100 + i)});
    // Runs at i = 0, 10, 20 and 30, so four objects are created, painted and destroyed. That adds
    // 12 lines at B to its 80 Go calls, 92 in total.
    if (i % 10 == 0) {
      auto obj = a.client->Instantiate("Crate", {}, {});
      a.client->Rpc(obj->objectId, "Paint", RpcMode::All, {Value(i)});
      a.client->Destroy(obj->objectId);
      lifeAtB.insert(lifeAtB.end(), {"instantiate", "Paint", "destroy"});
    }
    // Stepping only on one round in eight lets calls pile up, which gives the relay something to
    // batch.
    if (i % 8 == 0) Step();
  }
  // Picks out the Go lines, because calls also holds the lines about objects and those are checked
  // separately, at B.
  auto goCalls = [](const TestPeer& p) {
    std::vector<std::string> out;
    for (const auto& line : p.calls) {
      if (line.rfind("rpc Go", 0) == 0) out.push_back(line);
    }
    return out;
  };
  ASSERT_TRUE(RunUntil([&] {
    return goCalls(a).size() == 80 && goCalls(b).size() == 80 && goCalls(c).size() == 80 &&
           b.calls.size() == 80 + lifeAtB.size();
  }));
  EXPECT_EQ(goCalls(a), goCalls(c));
  EXPECT_EQ(goCalls(b), goCalls(c));
  // Reduces B's object lines to their kind, dropping ids and arguments. Four runs of instantiate,
  // Paint, destroy must remain, so an object's call may overtake neither its creation nor the
  // creation of the next object.
  std::vector<std::string> seen;
  for (const auto& line : b.calls) {
    if (line.rfind("instantiate", 0) == 0) seen.push_back("instantiate");
    if (line.rfind("rpc Paint", 0) == 0) seen.push_back("Paint");
    if (line.rfind("destroy", 0) == 0) seen.push_back("destroy");
  }
  EXPECT_EQ(seen, lifeAtB);
  RoomServer::Stats after = server_->GetStats();
  // Fewer packets than messages went out, which is only possible if some packets carried several
  // messages.
  EXPECT_LT(after.packetsOut - before.packetsOut, after.messagesOut - before.messagesOut);
}

TEST_F(ENetLoopbackTest, MasterHandOverOnLeave) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  EXPECT_TRUE(a.client->IsMasterClient());
  a.client->LeaveRoom();
  ASSERT_TRUE(RunUntil([&] { return b.client->IsMasterClient(); }));
  EXPECT_TRUE(RunUntil([&] { return b.Saw("player left A"); }));
}

// The payload is 65,636 characters against a limit of 65,536 bytes. Waiting until A has seen Bad
// leave makes sure the drop is complete before the room is used again. A was first in the room and
// is actor 1, hence the 1 in the line expected at C.
TEST_F(ENetLoopbackTest, OversizedPeerDroppedOthersGoOn) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& bad = AddPlayerInRoom("Bad", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  // Over the server's 64 KiB limit but under ENet's own ceiling, so the server sees it.
  bad.client->Rpc(1, "Big", RpcMode::All, {Value(std::string(64 * 1024 + 100, 'x'))});
  ASSERT_TRUE(RunUntil([&] { return !bad.client->IsConnected(); }));
  EXPECT_EQ(bad.lastCause, DisconnectCause::ProtocolAbuse);
  EXPECT_THAT(bad.lastDetail, ::testing::HasSubstr("over the limit"));
  ASSERT_TRUE(RunUntil([&] { return a.Saw("player left Bad"); }));
  a.client->Rpc(1, "Fine", RpcMode::AllViaServer, {});
  ASSERT_TRUE(RunUntil([&] { return c.Saw("rpc Fine 1 []"); }));
}

TEST_F(ENetLoopbackTest, StreamingOnTheUnreliableChannel) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  auto obj = a.client->Instantiate("Player", {}, {});
  // The callbacks hold references to locals of this test, so the clients must not be serviced
  // after it returns.
  a.client->Events().serialize = [&](std::vector<StreamEntry>& out) {
    out.push_back({obj->objectId, {4, 5, 6}});
  };
  int received = 0;
  b.client->Events().streamReceived = [&](int32_t sender, const StreamEntry& e, const SceneTag&) {
    if (sender == 1 && e.objectId == obj->objectId && e.state.size() == 3) ++received;
  };
  // Asks for three or more and not for an exact number, since an unreliable channel may lose
  // states and the sender keeps producing them.
  EXPECT_TRUE(RunUntil([&] { return received >= 3; }));
}

TEST_F(ENetLoopbackTest, VersionMismatchRefusedWithCause) {
  std::string error;
  auto transport = ENetTransport::CreateClient({}, &error);
  RoomClientSettings settings;
  engine::Log log{engine::Log::Options{"x", false, ""}};
  TestPeer p;
  p.client = std::make_unique<RoomClient>(*transport, log, settings);
  AttachRecorder(p);
  // A peer of a newer protocol: speak to the server by hand.
  PeerId peer = *transport->Connect(address_);
  bool connected = false;
  // Count stands for "no disconnect yet"; the predicate below ends as soon as a real cause
  // replaces it.
  DisconnectCause cause = DisconnectCause::Count;
  // Step does not service this transport, so the predicate has to wait, poll and flush on it. The
  // Hello is sent from the Connected event, as the link must be up first.
  ASSERT_TRUE(RunUntil([&] {
    TransportEvent ev;
    transport->Wait(0);
    while (transport->Poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) {
        connected = true;
        Hello hello;
        hello.protocolVersion = kProtocolVersion + 1;
        transport->Send(peer, Channel::Reliable, Encode(hello));
        transport->Flush();
      }
      if (ev.type == TransportEvent::Type::Disconnected) cause = ev.cause;
    }
    return cause != DisconnectCause::Count;
  }));
  EXPECT_TRUE(connected);
  EXPECT_EQ(cause, DisconnectCause::VersionMismatch);
}

TEST(ENetTransportTest, BadAddressesAreRefused) {
  std::string error;
  EXPECT_EQ(ENetTransport::Listen("not an address!", 0, {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
  auto client = ENetTransport::CreateClient({}, &error);
  ASSERT_NE(client, nullptr);
  // The first address lacks a port; the second has one above 65535, the highest there is.
  EXPECT_FALSE(client->Connect("127.0.0.1"));
  EXPECT_FALSE(client->Connect("127.0.0.1:99999"));
}

// The server walks only a window of its peer slots. A burst of connections far larger than the
// window's free slots all get in (the window grows as they fill it), every one of them still
// exchanges data afterwards, and once they leave and the window shrinks back, a new burst gets
// in again.
TEST(ENetTransportTest, ConnectionBurstsPastThePeerSlotWindowAllGetIn) {
  // A burst of 40 is ten times the 4 free slots. The client has 64 slots, fewer than the 80
  // connections of both rounds, so the second round also needs slots that the first gave back.
  ENetSettings serverSettings;
  serverSettings.maxPeers = 96;
  serverSettings.freePeerSlots = 4;
  serverSettings.slotTrimPasses = 5;
  std::string error;
  auto server = ENetTransport::Listen("127.0.0.1", 0, serverSettings, &error);
  ASSERT_NE(server, nullptr) << error;
  ENetSettings clientSettings;
  clientSettings.maxPeers = 64;
  auto client = ENetTransport::CreateClient(clientSettings, &error);
  ASSERT_NE(client, nullptr) << error;
  const std::string address = "127.0.0.1:" + std::to_string(server->Port());
  // Services both ends until done holds or maxMs passes are used up. A pass waits up to 1 ms on
  // the client, so maxMs is only roughly a time. Events are appended, which lets later calls count
  // on what earlier ones collected.
  auto pump = [&](const std::function<bool()>& done, int maxMs,
                  std::vector<TransportEvent>& atServer, std::vector<TransportEvent>& atClient) {
    for (int ms = 0; ms < maxMs && !done(); ++ms) {
      server->Wait(0);
      client->Wait(1);
      TransportEvent ev;
      while (server->Poll(ev)) atServer.push_back(ev);
      while (client->Poll(ev)) atClient.push_back(ev);
    }
    return done();
  };
  auto count = [](const std::vector<TransportEvent>& events, TransportEvent::Type type) {
    return std::count_if(events.begin(), events.end(),
                         [&](const TransportEvent& e) { return e.type == type; });
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("burst " + std::to_string(round));
    // New lists for each round, so that a count of 40 refers to this burst alone.
    std::vector<TransportEvent> atServer;
    std::vector<TransportEvent> atClient;
    std::vector<PeerId> ours;
    for (int i = 0; i < 40; ++i) {
      auto id = client->Connect(address);
      ASSERT_TRUE(id);
      ours.push_back(*id);
    }
    ASSERT_TRUE(pump([&] { return count(atClient, TransportEvent::Type::Connected) == 40; }, 15000,
                     atServer, atClient))
        << count(atClient, TransportEvent::Type::Connected) << " connected";
    EXPECT_EQ(count(atClient, TransportEvent::Type::Disconnected), 0);
    std::vector<uint8_t> hello{1, 2, 3};
    for (PeerId id : ours) ASSERT_TRUE(client->Send(id, Channel::Reliable, hello));
    ASSERT_TRUE(pump([&] { return count(atServer, TransportEvent::Type::Received) == 40; }, 5000,
                     atServer, atClient));
    for (PeerId id : ours) client->Disconnect(id, DisconnectCause::ClientLeft);
    // Both ends must have seen the disconnects before the next round, or late events would land in
    // its fresh lists and spoil the counts.
    ASSERT_TRUE(pump(
        [&] {
          return count(atServer, TransportEvent::Type::Disconnected) == 40 &&
                 count(atClient, TransportEvent::Type::Disconnected) == 40;
        },
        5000, atServer, atClient));
  }
}

}  // namespace
}  // namespace net::testing
