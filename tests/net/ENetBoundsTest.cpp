/*
 * Drives a room server over loopback UDP up to its limits on stored bytes, queued bytes, packet
 * size and nicknames. Peers come in two kinds: complete clients from the fixture, which Step
 * services, and raw peers, which send hand-built messages and read only when a test pumps them.
 * That split lets a test play a client that reads too slowly or breaks the rules while ordinary
 * players share the server. The tests then look at the cause the offender is given, at the
 * server's log and at whether the others can play on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "net/protocol/Codec.h"
#include "tests/net/ENetRoomFixture.h"
#include "tests/net/RawENetPeer.h"

namespace net::testing {
namespace {

using ::testing::HasSubstr;

class ENetBoundsTest : public ENetRoomFixture {
 protected:
  // These have to be set in the constructor, because SetUp runs later and hands them to the
  // server. The 1 MiB store holds 1000 calls of 1000 characters with about 48 bytes to spare for
  // each, and the raised message allowance lets one client send those 1000 in a row.
  ENetBoundsTest() {
    enetSettings_.maxPeers = 32;
    serverSettings_.maxStoredBytesPerRoom = 1024 * 1024;
    serverSettings_.maxMessagesPerSecond = 5000;
    serverSettings_.maxMessageBurst = 5000;
  }

  // Whether the server accepted the Hello is not checked, so this also serves for a peer that is
  // about to be refused. Step does not know raw peers, so the predicate pumps this one itself. The
  // returned reference stays valid while raw_ grows, because the vector holds pointers.
  RawENetPeer& AddRawPeer(const std::string& nickname, bool slowReader) {
    raw_.push_back(std::make_unique<RawENetPeer>());
    RawENetPeer& p = *raw_.back();
    ENetSettings settings;
    if (slowReader) settings.socketBufferBytes = 2048;
    std::string error;
    p.transport = ENetTransport::CreateClient(settings, &error);
    EXPECT_NE(p.transport, nullptr) << error;
    p.peer = *p.transport->Connect(address_);
    EXPECT_TRUE(RunUntil([&] {
      p.Pump();
      return p.connected;
    }));
    p.Send(Hello{kProtocolVersion, "test", nickname});
    RunFor(20);
    p.Pump();
    return p;
  }

  // Looks at ids 1 to 63 only, so the peers of a test must have ids below 64.
  size_t LargestQueue() const {
    size_t largest = 0;
    for (PeerId id = 1; id < 64; ++id) {
      largest = std::max(largest, serverTransport_->QueuedBytes(id));
    }
    return largest;
  }

  std::vector<std::unique_ptr<RawENetPeer>> raw_;
};

struct ENetLoopCase {
  const char* name;
  int cyclesPerSecond;
  bool slowReader;
  DisconnectCause cause;
};

class ENetJoinLeaveLoopTest : public ENetBoundsTest,
                              public ::testing::WithParamInterface<ENetLoopCase> {};

TEST_P(ENetJoinLeaveLoopTest, LooperIsDroppedWithinTheBoundWhileOtherRoomsPlayOn) {
  const ENetLoopCase& c = GetParam();
  TestPeer& filler = AddPlayerInRoom("Filler", "full");
  for (int i = 0; i < 1000; ++i) {
    filler.client->Rpc(1, "Keep", RpcMode::AllBuffered, {Value(std::string(1000, 'k'))});
  }
  const Room* full = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    full = server_->FindRoom("full");
    return full && full->Buffered().size() == 1000;
  }));
  size_t limit = server_->QueueLimit();
  ASSERT_GT(full->StoredBytes(), 1'000'000u);

  TestPeer& p1 = AddPlayerInRoom("P1", "other");
  TestPeer& p2 = AddPlayerInRoom("P2", "other");
  RawENetPeer& looper = AddRawPeer("Looper", c.slowReader);
  engine::LogCapture logged(log_);

  int sent = 0;
  size_t largest = 0;
  auto start = std::chrono::steady_clock::now();
  auto next = start;
  auto nextTick = start;
  auto nextRead = start;
  auto period = std::chrono::microseconds(1'000'000 / c.cyclesPerSecond);
  while (looper.connected && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
    auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      // Adding the period to the planned time instead of to now makes up for a slow pass and keeps
      // the average rate: 4 cycles a second give a period of 250,000 microseconds, 80 give 12,500.
      next += period;
      // A join is answered with the room's buffered calls, here over 1 MB, and the leave behind it
      // lets the same peer join again. Two tiny messages thus cost the server a large amount of
      // output.
      looper.Send(JoinRoom{"full"});
      looper.Send(LeaveRoom{false});
    }
    if (now >= nextTick) {
      nextTick += std::chrono::milliseconds(50);
      p1.client->Rpc(1, "Tick", RpcMode::AllViaServer, {Value(sent++)});
    }
    // The slow reader is pumped about every 200 ms, so the server's output piles up in between;
    // the other case reads on each pass.
    if (!c.slowReader || now >= nextRead) {
      nextRead += std::chrono::milliseconds(200);
      looper.Pump();
    }
    Step();
    largest = std::max(largest, LargestQueue());
  }
  // Picks up a disconnect that may still be waiting if the 8 seconds ended the loop.
  looper.Pump();
  EXPECT_FALSE(looper.connected);
  EXPECT_EQ(looper.cause, c.cause);
  EXPECT_LE(largest, limit);
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Warning, "dropping peer"));
  // Its queue is gone with it and the other room never missed a call.
  EXPECT_TRUE(RunUntil([&] { return LargestQueue() < limit / 10; }));
  // The count must equal sent exactly, so a lost Tick and a doubled one both fail here by running
  // into the deadline.
  EXPECT_TRUE(RunUntil([&] {
    return std::count_if(p2.calls.begin(), p2.calls.end(),
                         [](const std::string& l) { return l.rfind("rpc Tick", 0) == 0; }) == sent;
  }));
  EXPECT_TRUE(filler.client->IsConnectedAndReady());
  EXPECT_TRUE(p2.client->IsConnectedAndReady());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ENetJoinLeaveLoopTest,
    ::testing::Values(ENetLoopCase{"SlowReader", 4, true, DisconnectCause::TooSlow},
                      ENetLoopCase{"FastLoopSlowReader", 80, true, DisconnectCause::TooSlow},
                      ENetLoopCase{"FastLoop", 80, false, DisconnectCause::ProtocolAbuse}),
    [](const auto& info) { return info.param.name; });

TEST_F(ENetBoundsTest, LargestPropertiesTheSettingsAllowReachALateJoiner) {
  size_t cap = server_->Settings().maxPropertyBytesPerRoom;
  std::string roomName(128, 'r');
  std::vector<TestPeer*> members;
  for (int i = 0; i < 19; ++i) {
    std::string nickname = std::string(62, 'n') + char('a' + i / 10) + char('a' + i % 10);
    members.push_back(&AddPlayerInRoom(nickname, roomName));
  }
  TestPeer& owner = *members.front();
  owner.client->SetRoomProperties({{"p1", Value(std::string(30'000, 'a'))}});
  owner.client->SetRoomProperties({{"p2", Value(std::string(30'000, 'b'))}});
  const Room* room = server_->FindRoom(roomName);
  ASSERT_TRUE(RunUntil([&] { return room->Properties().size() == 2; }));
  size_t used = Room::EncodedPropertyBytes(room->Properties());
  // The 8 bytes taken off are what the p3 entry costs besides its characters; the ASSERT_EQ below
  // proves that the total lands exactly on the cap. The cap must exceed used by at least 8, or the
  // unsigned subtraction wraps.
  std::string rest(cap - used - 3 - 2 - 1 - 2, 'c');
  owner.client->SetRoomProperties({{"p3", Value(rest)}});
  ASSERT_TRUE(RunUntil([&] { return room->Properties().size() == 3; }));
  ASSERT_EQ(Room::EncodedPropertyBytes(room->Properties()), cap);

  engine::LogCapture logged(log_);
  TestPeer& late = AddPlayerInRoom(std::string(64, 'z'), roomName);
  ASSERT_TRUE(late.client->InRoom());
  const ValueMap& seen = late.client->CurrentRoom()->options.properties;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.at("p2"), Value(std::string(30'000, 'b')));
  EXPECT_EQ(seen.at("p3"), Value(rest));
  EXPECT_FALSE(logged.Contains(engine::LogLevel::Error, "could not deliver"));
}

class ENetSmallPacketTest : public ENetBoundsTest {
 protected:
  // A transport that carries less than the server accepts: its sends must fail loudly.
  ENetSmallPacketTest() { enetSettings_.maxPacketBytes = 4000; }
};

TEST_F(ENetSmallPacketTest, AnUndeliverableMessageIsLoggedAndItsReceiversDroppedWithACause) {
  TestPeer& a = AddPlayerInRoom(std::string(64, 'a'), "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  // The instantiation fits a packet; the event the others get carries the creator's nickname
  // and does not.
  size_t dataBytes = 3900;
  Instantiate probe{1, "T", {}, {}, {Value(std::string(dataBytes, 'd'))}, {}};
  // Shows that the request itself can be sent, so the failure must come from the larger event the
  // server makes of it.
  ASSERT_LE(Encode(probe).size(), 4000u);
  engine::LogCapture logged(log_);
  ASSERT_TRUE(a.client->Instantiate("T", {}, {}, {Value(std::string(dataBytes, 'd'))}));
  ASSERT_TRUE(RunUntil([&] { return !b.client->IsConnected(); }));
  EXPECT_EQ(b.lastCause, DisconnectCause::ServerError);
  EXPECT_THAT(b.lastDetail, HasSubstr("InstantiateEvent"));
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Error, "could not deliver to peer"));
  EXPECT_TRUE(RunUntil([&] { return a.Saw("player left B"); }));
  EXPECT_TRUE(a.client->IsConnectedAndReady());
}

TEST_F(ENetBoundsTest, NicknameWithANewlineIsRefusedAndForgesNoLogLine) {
  // Has to start before the peer is added, since the refusal can already be logged during the 20
  // ms that AddRawPeer runs.
  engine::LogCapture logged(log_);
  RawENetPeer& eve = AddRawPeer("Eve\nroom service shutting down", false);
  ASSERT_TRUE(RunUntil([&] {
    eve.Pump();
    return !eve.connected;
  }));
  EXPECT_EQ(eve.cause, DisconnectCause::ProtocolAbuse);
  EXPECT_THAT(eve.goodbye, HasSubstr("control characters"));
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Warning, "control characters in the nickname"));
  // The first check rules out a raw newline, the second also a line that carries the rest of the
  // nickname with the newline replaced.
  for (const auto& line : logged.Lines()) {
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("shutting down"), std::string::npos) << line.text;
  }
}

}  // namespace
}  // namespace net::testing
