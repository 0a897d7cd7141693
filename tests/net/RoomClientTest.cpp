/*
 * Exercises the room client from the game's side, against a server on the in-memory network:
 * paused delivery, connecting by region, the clock estimate, requests in the wrong state, object
 * ids and flushing. Some calls answer at once through their return value, while their effects on
 * other peers need the network to be stepped. Checks of the first kind therefore follow the call
 * directly, and those of the second come after Settle or RunMs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/net/MemoryRoomFixture.h"

namespace net::testing {
namespace {

using ::testing::ElementsAre;

class RoomClientTest : public MemoryRoomFixture {};

TEST_F(RoomClientTest, PausedDeliveryHoldsMessagesAndHandsThemOverInOrder) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  b.ClearLog();
  b.client->SetDeliveryPaused(true);
  a.client->Rpc(1, "One", RpcMode::AllViaServer, {});
  a.client->SetRoomProperties({{"Match_MapName", Value("Hills")}});
  auto obj = a.client->Instantiate("Player", {}, {}, {});
  a.client->Rpc(obj->objectId, "Two", RpcMode::All, {});
  Settle();
  EXPECT_TRUE(b.events.empty());
  // Two calls, one property change and one instantiate.
  EXPECT_EQ(b.client->HeldMessages(), 4u);
  EXPECT_FALSE(b.client->CurrentRoom()->options.properties.count("Match_MapName"))
      << "state waits with the callbacks";
  // After the pause is lifted, one more millisecond is run for the held messages to be handed
  // over.
  b.client->SetDeliveryPaused(false);
  RunMs(1);
  EXPECT_THAT(b.events,
              ElementsAre("rpc One 1 []", "property Match_MapName=\"Hills\" by 1",
                          "instantiate Player " + std::to_string(obj->objectId) + " owner 1",
                          "rpc Two 1 []"));
  EXPECT_EQ(b.client->HeldMessages(), 0u);
}

TEST_F(RoomClientTest, ConnectsByRegionAndRefusesUnknownRegions) {
  TestPeer& p = AddPeer("A", false);
  EXPECT_FALSE(p.client->Connect("mars"));
  EXPECT_TRUE(p.client->Connect("test"));
  EXPECT_FALSE(p.client->Connect("test")) << "already connecting";
  RunUntil([&] { return p.client->IsConnectedAndReady(); });
  EXPECT_TRUE(p.Saw("connected"));
  EXPECT_EQ(p.client->Region(), "test");
}

TEST_F(RoomClientTest, ServerTimeAndRoundTripFollowTheLink) {
  // 30 000 microseconds each way make the 60 ms round trip expected below. Set before the peer
  // connects, so that no sample comes from a faster link.
  network_.SetConditions({30000, 0, 0});
  TestPeer& p = AddPeer("A");
  RunMs(3000);
  EXPECT_EQ(p.client->RoundTripMs(), 60u);
  // The estimate is exact for a symmetric link without jitter.
  EXPECT_NEAR(static_cast<double>(p.client->ServerTimeMicros()),
              static_cast<double>(network_.NowMicros()), 2000.0);
}

TEST_F(RoomClientTest, RpcCarriesServerTimestamp) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  RunMs(100);
  // Stays at -1 if the callback does not run, which then fails the lower bound.
  int64_t stamp = -1;
  b.client->Events().rpcReceived = [&](const RpcEvent& e) { stamp = e.serverMicros; };
  int64_t before = network_.NowMicros();
  a.client->Rpc(1, "T", RpcMode::All, {});
  Settle();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, network_.NowMicros());
}

TEST_F(RoomClientTest, RequestsNeedTheRightState) {
  // Goes through the states in order: not connected, connected but outside a room, inside a room.
  // In each, a request that does not fit the state is refused through its return value.
  TestPeer& p = AddPeer("A", false);
  EXPECT_FALSE(p.client->JoinRoom("r"));
  EXPECT_FALSE(p.client->Rpc(1, "X", RpcMode::All));
  Reconnect(p);
  EXPECT_FALSE(p.client->LeaveRoom());
  EXPECT_FALSE(p.client->Instantiate("P", {}, {}));
  EXPECT_TRUE(p.client->CreateRoom("r", {}));
  Settle();
  EXPECT_TRUE(p.client->InRoom());
  EXPECT_FALSE(p.client->JoinRoom("other")) << "already in a room";
  EXPECT_TRUE(p.client->IsMasterClient());
  EXPECT_TRUE(p.Saw("created"));
  EXPECT_TRUE(p.Saw("joined r"));
}

TEST_F(RoomClientTest, DisconnectReportsTheCauseAndClearsTheRoom) {
  TestPeer& p = AddPlayerInRoom("A", "r");
  p.client->Disconnect();
  Settle();
  EXPECT_FALSE(p.client->InRoom());
  EXPECT_FALSE(p.client->IsConnected());
  EXPECT_TRUE(p.Saw("disconnected client left"));
  EXPECT_EQ(server_->FindRoom("r"), nullptr);
}

TEST_F(RoomClientTest, ObjectIdsComeFromTheActorsBlock) {
  AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  auto first = b.client->Instantiate("P", {}, {});
  auto second = b.client->Instantiate("P", {}, {});
  // B is actor 2, so its ids count up from 2 * kObjectIdsPerActor + 1, apart from those of actor
  // 1.
  EXPECT_EQ(first->objectId, 2 * kObjectIdsPerActor + 1);
  EXPECT_EQ(second->objectId, 2 * kObjectIdsPerActor + 2);
  EXPECT_EQ(first->creatorNickname, "B");
}

}  // namespace
}  // namespace net::testing

namespace net::testing {
namespace {

// What the game sends in a frame leaves at the frame's flush in one packet, and arrives in the
// order it was sent.
TEST_F(RoomClientTest, AFramesMessagesLeaveTogetherAtTheFlush) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  Settle();
  b.ClearLog();
  // Taken after Settle, so the differences below come from the three sends. The test must not step
  // the network before the checks, as that moves packets too.
  size_t before = network_.PacketsInFlight();
  a.client->Rpc(1, "One", RpcMode::AllViaServer, {});
  a.client->SetRoomProperties({{"Match_MapName", Value("Hills")}});
  a.client->Rpc(1, "Two", RpcMode::AllViaServer, {});
  EXPECT_EQ(network_.PacketsInFlight(), before) << "nothing leaves before the flush";
  a.client->Flush();
  EXPECT_EQ(network_.PacketsInFlight(), before + 1);
  Settle();
  EXPECT_THAT(b.events,
              ::testing::ElementsAre("rpc One 1 []", "property Match_MapName=\"Hills\" by 1",
                                     "rpc Two 1 []"));
}

}  // namespace
}  // namespace net::testing
