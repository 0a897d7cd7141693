// The relay's send tick: what waits for a peer leaves once per tick, batched, in the order each
// channel promises; a newer stream state replaces an unsent older one; a tick of 0 sends at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/net/MemoryRoomFixture.h"

namespace net::testing {
namespace {

using ::testing::ElementsAreArray;

RoomServerSettings WithTick(uint32_t ms) {
  RoomServerSettings s;
  s.sendTickMs = ms;
  return s;
}

class SendTickTest : public MemoryRoomFixture, public ::testing::WithParamInterface<uint32_t> {
 protected:
  SendTickTest() : MemoryRoomFixture(WithTick(GetParam())) {}
};

// Reliable traffic of every kind, from two senders, reaches every member in the relay's one
// order, whatever the tick; with the tick on, it comes in fewer packets than messages.
TEST_P(SendTickTest, ReliableOrderHoldsForEveryMode) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  Settle();
  for (TestPeer* p : {&a, &b, &c}) p->ClearLog();
  RoomServer::Stats before = server_->GetStats();
  for (int i = 0; i < 30; ++i) {
    std::string n = std::to_string(i);
    a.client->Rpc(1, "A" + n, RpcMode::AllViaServer, {});
    b.client->Rpc(1, "B" + n, RpcMode::AllBufferedViaServer, {Value(i)});
    if (i % 5 == 0) {
      auto obj = a.client->Instantiate("Crate", {}, {}, {});
      a.client->Rpc(obj->objectId, "Paint" + n, RpcMode::All, {});
      a.client->Destroy(obj->objectId);
    }
    Step();
  }
  Settle();
  // Via-server calls reach all three in one order, the senders' own copies included.
  auto viaServer = [](const TestPeer& p) {
    std::vector<std::string> out;
    for (const auto& line : p.calls) {
      if (line.rfind("rpc A", 0) == 0 || line.rfind("rpc B", 0) == 0) out.push_back(line);
    }
    return out;
  };
  ASSERT_EQ(viaServer(c).size(), 60u);
  EXPECT_THAT(viaServer(a), ElementsAreArray(viaServer(c)));
  EXPECT_THAT(viaServer(b), ElementsAreArray(viaServer(c)));
  // Each sender's calls keep its own order, and an object's life keeps its order at B.
  int nextA = 0;
  int nextB = 0;
  for (const auto& line : viaServer(c)) {
    if (line.rfind("rpc A", 0) == 0) {
      EXPECT_EQ(line.substr(0, line.find(' ', 4)), "rpc A" + std::to_string(nextA++));
    } else {
      EXPECT_EQ(line.substr(0, line.find(' ', 4)), "rpc B" + std::to_string(nextB++));
    }
  }
  std::vector<std::string> lifeAtB;
  for (const auto& line : b.calls) {
    if (line.rfind("rpc A", 0) == 0 || line.rfind("rpc B", 0) == 0) continue;
    lifeAtB.push_back(line.rfind("destroy", 0) == 0
                          ? std::string("destroy")
                          : line.substr(0, line.find(' ', line.find(' ') + 1)));
  }
  std::vector<std::string> expectedLife;
  for (int i = 0; i < 30; i += 5) {
    expectedLife.insert(expectedLife.end(),
                        {"instantiate Crate", "rpc Paint" + std::to_string(i), "destroy"});
  }
  EXPECT_THAT(lifeAtB, ElementsAreArray(expectedLife));
  // Members whose held traffic differs (a call not sent via the server skips its sender) each get
  // their own: nobody receives another's batch.
  auto paints = [](const TestPeer& p) {
    return std::count_if(p.calls.begin(), p.calls.end(),
                         [](const std::string& l) { return l.rfind("rpc Paint", 0) == 0; });
  };
  EXPECT_EQ(paints(a), 6) << "the sender runs its own call; no copy comes back";
  EXPECT_EQ(paints(b), 6);
  EXPECT_EQ(paints(c), 6);
  RoomServer::Stats after = server_->GetStats();
  uint64_t messages = after.messagesOut - before.messagesOut;
  uint64_t packets = after.packetsOut - before.packetsOut;
  if (GetParam() == 0) {
    EXPECT_EQ(packets, messages);
  } else {
    EXPECT_LT(packets * 3, messages) << "held messages leave batched";
  }
}

// With the tick at 0 a call is on its way the moment it is handled. With it on, it waits for the
// room's next tick boundary and no longer: calls handled at different moments of the tick all
// reach every member on the same boundaries (one pass for the whole room), so their waits differ
// while their arrival times agree modulo the tick.
TEST_P(SendTickTest, ACallWaitsForTheRoomsNextBoundary) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  Settle();
  const int64_t tick = int64_t{GetParam()} * 1000;
  std::vector<int> waits;
  std::vector<int64_t> phases;
  for (int offset : {0, 3, 7, 11, 13, 17, 19}) {
    RunMs(offset);
    b.ClearLog();
    c.ClearLog();
    a.client->Rpc(1, "Go", RpcMode::All, {});
    int steps = 0;
    while (b.calls.empty() && steps < 200) {
      Step();
      ++steps;
    }
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(c.calls.size(), 1u) << "every member in the same pass";
    // The client's flush, the server's step, the tick, and the receiving step.
    EXPECT_LE(steps, static_cast<int>(GetParam()) + 3);
    waits.push_back(steps);
    if (tick > 0) phases.push_back(network_.NowMicros() % tick);
  }
  if (tick == 0) return;
  EXPECT_EQ(std::count(phases.begin(), phases.end(), phases.front()),
            static_cast<long>(phases.size()))
      << "arrivals on the room's boundaries";
  EXPECT_GT(*std::max_element(waits.begin(), waits.end()),
            *std::min_element(waits.begin(), waits.end()) + 5)
      << "held until the boundary, not for a fixed time";
}

// A member that leaves before its room's tick still gets what was held for it, in order, and
// then the reply to its leave; the members who stay get the departure after the calls.
TEST_P(SendTickTest, WhatWasHeldForALeaverStillArrivesBeforeItsLeave) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  Settle();
  for (TestPeer* p : {&a, &b, &c}) p->ClearLog();
  bool left = false;
  std::vector<std::string> beforeLeft;
  c.client->Events().leftRoom = [&] {
    left = true;
    beforeLeft = c.calls;
  };
  for (int i = 0; i < 5; ++i) a.client->Rpc(1, "Call" + std::to_string(i), RpcMode::All, {});
  Step();
  Step();  // handled by the server and held, the tick still to come
  c.client->LeaveRoom();
  Settle();
  ASSERT_TRUE(left);
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) expected.push_back("rpc Call" + std::to_string(i) + " 1 []");
  EXPECT_THAT(beforeLeft, ElementsAreArray(expected));
  EXPECT_THAT(b.calls, ElementsAreArray(expected));
  EXPECT_TRUE(b.Saw("player left C")) << ::testing::PrintToString(b.events);
}

// Stream state of one object sent faster than the tick: the receiver gets at most one update
// per tick, always the newest, and the last one sent arrives.
TEST_P(SendTickTest, ANewerStreamStateReplacesAnUnsentOlderOne) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  auto first = a.client->Instantiate("Player", {}, {}, {});
  auto second = a.client->Instantiate("Ball", {}, {}, {});
  Settle();
  a.client->SetSerializationRate(1000);
  a.client->SetSendRate(1000);
  uint8_t counter = 0;
  bool streaming = true;
  a.client->Events().serialize = [&](std::vector<StreamEntry>& out) {
    if (!streaming) return;
    ++counter;
    out.push_back({first->objectId, {counter}});
    // The second object only every fourth time: its older state must survive a newer one of
    // the first object.
    if (counter % 4 == 0) out.push_back({second->objectId, {counter}});
  };
  std::vector<int> firstAtB;
  std::vector<int> secondAtB;
  b.client->Events().streamReceived = [&](int32_t, const StreamEntry& e, const SceneTag&) {
    (e.objectId == first->objectId ? firstAtB : secondAtB).push_back(e.state.at(0));
  };
  RunMs(200);
  streaming = false;
  Settle();
  ASSERT_FALSE(firstAtB.empty());
  EXPECT_EQ(firstAtB.back(), counter) << "the newest state arrives";
  EXPECT_EQ(secondAtB.back(), counter - counter % 4);
  EXPECT_TRUE(std::is_sorted(firstAtB.begin(), firstAtB.end()));
  EXPECT_TRUE(std::is_sorted(secondAtB.begin(), secondAtB.end()));
  if (GetParam() == 0) {
    EXPECT_EQ(firstAtB.size(), static_cast<size_t>(counter));
  } else {
    size_t ticks = 200 / GetParam() + 2;
    EXPECT_LE(firstAtB.size(), ticks);
    EXPECT_LE(secondAtB.size(), ticks);
    EXPECT_GE(secondAtB.size(), ticks / 2) << "the second object is not starved";
  }
}

// What waits for the tick counts against the peer's queue bound: a burst past it drops the
// receiver as too slow before the tick comes, rather than piling up unsent, and the sender and
// another room play on.
class SendTickBoundTest : public MemoryRoomFixture {};

TEST_F(SendTickBoundTest, TheQueueBoundCountsWhatWaitsForTheTick) {
  ASSERT_GT(server_->Settings().sendTickMs, 3u) << "the default tick";
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "other");
  TestPeer& d = AddPlayerInRoom("D", "other");
  Settle();
  const size_t limit = server_->QueueLimit();
  const size_t call = 60'000;
  const int calls = static_cast<int>(limit / call) + 10;
  ASSERT_LT(calls, 400) << "within the message burst";
  for (int i = 0; i < calls; ++i) {
    a.client->Rpc(1, "Big", RpcMode::All, {Value(std::string(call, 'x'))});
  }
  // Well inside one tick: the client's flush, then the server's step.
  for (int i = 0; i < 3; ++i) Step();
  size_t tooSlow = static_cast<size_t>(DisconnectCause::TooSlow);
  EXPECT_EQ(server_->GetStats().kicksByCause[tooSlow], 1u);
  Settle();
  EXPECT_FALSE(b.client->IsConnected());
  EXPECT_EQ(b.lastCause, DisconnectCause::TooSlow);
  EXPECT_TRUE(a.client->IsConnectedAndReady());
  c.client->Rpc(1, "StillHere", RpcMode::All, {});
  Settle();
  EXPECT_THAT(d.calls, ::testing::ElementsAre("rpc StillHere 1 []"));
}

INSTANTIATE_TEST_SUITE_P(Ticks, SendTickTest, ::testing::Values(0u, 20u),
                         [](const auto& info) { return "Tick" + std::to_string(info.param); });

}  // namespace
}  // namespace net::testing
