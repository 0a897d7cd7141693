/*
 * Pushes a room server on the in-memory network to its limits: how much it queues for one peer,
 * how much a packet carries and which text it accepts from peers. Ordinary players come from the
 * fixture, while hand-driven peers send encoded messages themselves and must be pumped by the test
 * before it can see an answer. Most tests build their room first, then start capturing the log and
 * provoke the refusal, so that the captured lines belong to it. Tests that restart the server with
 * a smaller packet size do so before adding players.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/Codec.h"
#include "tests/net/MemoryRoomFixture.h"

namespace net::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A peer spoken for by hand: it sends what it is told and reads only what its link lets through.
struct RawPeer {
  std::unique_ptr<MemoryTransport> transport;
  bool connected = false;
  // Count stands for no disconnect seen so far; Pump overwrites it with the cause from the
  // transport.
  DisconnectCause cause = DisconnectCause::Count;
  std::string goodbye;
  std::vector<JoinError> joinFailures;
  int joined = 0;

  // Drains the endpoint. The cause of a drop comes from the transport event, its wording from a
  // Goodbye message that has to be decoded, so both are kept. One packet may decode to several
  // messages, and a packet that fails to decode is skipped.
  void Pump() {
    TransportEvent ev;
    while (transport->Poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) connected = true;
      if (ev.type == TransportEvent::Type::Disconnected) {
        connected = false;
        cause = ev.cause;
      }
      if (ev.type != TransportEvent::Type::Received) continue;
      std::vector<Message> messages;
      if (!DecodePacket(ev.data, messages)) continue;
      for (const Message& m : messages) {
        if (auto* g = std::get_if<Goodbye>(&m)) goodbye = g->detail;
        if (auto* f = std::get_if<JoinFailed>(&m)) joinFailures.push_back(f->reason);
        if (std::holds_alternative<Joined>(m)) ++joined;
      }
    }
  }
  // The endpoint is new and connects once, so its one connection is peer 1.
  void Send(const Message& m) { transport->Send(1, Channel::Reliable, Encode(m)); }
};

class RoomBoundsTest : public MemoryRoomFixture {
 protected:
  explicit RoomBoundsTest(RoomServerSettings settings = {}) : MemoryRoomFixture(settings) {}

  // The server again, on a transport whose packets are at most this large (as ENet's are).
  void RestartWithPacketLimit(size_t bytes, RoomServerSettings settings) {
    // The old server goes first: assigning straight to server_ would build the second one on the
    // same transport while the first still existed. The limit is in place before the new server is
    // constructed. Callers do this before adding players, as the new server starts without rooms.
    server_.reset();
    serverTransport_->SetMaxPacketBytes(bytes);
    settings.seed = 7;
    server_ = std::make_unique<RoomServer>(*serverTransport_, log_, settings);
  }

  RawPeer& AddRawPeer(const std::string& nickname, int64_t receiveBytesPerSecond = 0) {
    raw_.push_back(std::make_unique<RawPeer>());
    RawPeer& p = *raw_.back();
    p.transport = network_.CreateClient();
    p.transport->SetReceiveRate(receiveBytesPerSecond);
    p.transport->Connect("rooms");
    // The fixture does not know the peers in raw_, so the predicate pumps this one itself; without
    // that, connected would stay false until the wait ran out.
    RunUntil([&] {
      p.Pump();
      return p.connected;
    });
    // The answer to Hello is not checked here, which lets a test pass a nickname that the server
    // refuses.
    p.Send(Hello{kProtocolVersion, "test", nickname});
    RunMs(2);
    return p;
  }

  // The largest queue any peer of the server has right now.
  size_t LargestQueue() const {
    size_t largest = 0;
    // Looks at ids 1 to 63 alone; a test with more connections would need a higher bound.
    for (PeerId id = 1; id < 64; ++id) {
      largest = std::max(largest, serverTransport_->QueuedBytes(id));
    }
    return largest;
  }

  // A member of the derived class, so these endpoints are destroyed before the fixture's network_
  // that created them. Held by pointer, so references from AddRawPeer stay valid as the vector
  // grows.
  std::vector<std::unique_ptr<RawPeer>> raw_;
};

// ---- one peer's memory: the join/leave loop against a room full of buffered calls ----

struct LoopCase {
  const char* name;
  int cyclesPerSecond;            // one join and one leave each
  int64_t receiveBytesPerSecond;  // 0: reads everything at once
  DisconnectCause cause;
  const char* detail;
};

class JoinLeaveLoopTest : public RoomBoundsTest, public ::testing::WithParamInterface<LoopCase> {
 protected:
  JoinLeaveLoopTest() : RoomBoundsTest(Settings()) {}
  // Static, because it runs before the base class is constructed; the test calls it again for the
  // storage bound.
  static RoomServerSettings Settings() {
    RoomServerSettings s;
    // 262 144 bytes: the filler's 250 calls of 1000 characters take 250 000 and leave about 48
    // bytes a call for whatever is stored beside the text.
    s.maxStoredBytesPerRoom = 256 * 1024;
    s.maxBufferedCallsPerRoom = 512;
    s.maxObjectsPerRoom = 256;
    // High enough that neither the filler's 250 calls in one go nor the looper's roughly 167
    // messages a second reach the message limit, so another bound has to act.
    s.maxMessagesPerSecond = 2000;
    s.maxMessageBurst = 2000;
    s.maxQueuedBytesPerPeer = 1;  // raised by the server to what the fullest replay needs
    return s;
  }
};

// A filler loads one room, then the looper joins and leaves it while P1 and P2 play in another.
// Each join sets off a replay of about 250 kB, so a reader of 100 000 bytes a second falls behind
// even at four joins a second.
TEST_P(JoinLeaveLoopTest, LooperIsDroppedWithinTheBoundWhileOtherRoomsPlayOn) {
  const LoopCase& c = GetParam();
  TestPeer& filler = AddPlayerInRoom("Filler", "full");
  for (int i = 0; i < 250; ++i) {
    filler.client->Rpc(1, "Keep", RpcMode::AllBuffered, {Value(std::string(1000, 'k'))});
  }
  Settle();
  const Room* full = server_->FindRoom("full");
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(full->Buffered().size(), 250u);
  size_t limit = server_->QueueLimit();
  EXPECT_GT(limit, full->StoredBytes());  // a full room stays joinable

  TestPeer& p1 = AddPlayerInRoom("P1", "other");
  TestPeer& p2 = AddPlayerInRoom("P2", "other");
  RawPeer& looper = AddRawPeer("Looper", c.receiveBytesPerSecond);
  engine::LogCapture logged(log_);

  int sent = 0;
  size_t largest = 0;
  // Whole milliseconds: 4 cycles give a period of 250 ms, 80 give 12 ms, which comes to slightly
  // more than 80 a second.
  int periodMs = 1000 / c.cyclesPerSecond;
  for (int ms = 0; ms < 5000 && looper.connected; ++ms) {
    if (ms % periodMs == 0) {
      looper.Send(JoinRoom{"full"});
      looper.Send(LeaveRoom{false});
    }
    // At most 100 calls in the five simulated seconds, each through the server, so p2's count at
    // the end shows whether the relay skipped one.
    if (ms % 50 == 0) {
      p1.client->Rpc(1, "Tick", RpcMode::AllViaServer, {Value(sent++)});
    }
    Step(1000);
    looper.Pump();
    // Sampled after each step, since the queue goes with the dropped peer and could not be
    // measured afterwards.
    largest = std::max(largest, LargestQueue());
    ASSERT_LE(full->StoredBytes(), Settings().maxStoredBytesPerRoom);
  }
  EXPECT_FALSE(looper.connected);
  EXPECT_EQ(looper.cause, c.cause);
  EXPECT_LE(largest, limit);
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Warning, c.detail)) << logged.Texts().size();
  // Also lets the last Tick calls reach p2 before they are counted.
  RunMs(200);
  // Its queue went with it; the others never noticed.
  EXPECT_LT(LargestQueue(), limit / 10);
  EXPECT_TRUE(filler.client->IsConnectedAndReady());
  ASSERT_TRUE(p2.client->IsConnectedAndReady());
  EXPECT_EQ(std::count_if(p2.calls.begin(), p2.calls.end(),
                          [](const std::string& l) { return l.rfind("rpc Tick", 0) == 0; }),
            sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinLeaveLoopTest,
    ::testing::Values(
        // Within every rate limit, but it reads a tenth of what each join sends it per second.
        LoopCase{"SlowReader", 4, 100'000, DisconnectCause::TooSlow, "too slow"},
        // The case as reported: 80 joins a second and slow reading; the queue bound bites first.
        LoopCase{"FastLoopSlowReader", 80, 100'000, DisconnectCause::TooSlow, "too slow"},
        // Reads everything at once, but joins and leaves 80 times a second.
        LoopCase{"FastLoop", 80, 0, DisconnectCause::ProtocolAbuse, "joins and leaves per second"}),
    [](const auto& info) { return info.param.name; });

// ---- one encoding of the replay, shared by every joiner and kept right as the room changes ----

TEST_F(RoomBoundsTest, SharedReplayFollowsEveryChangeOfTheRoom) {
  // With keepObjects the ball survives its owner's departure, which the last part of the test
  // needs.
  RoomOptions keep;
  keep.keepObjects = true;
  TestPeer& a = AddPlayerInRoom("A", "r", keep);
  auto ball = a.client->Instantiate("Ball", {}, {}, {});
  auto crate = a.client->Instantiate("Crate", {}, {}, {});
  ASSERT_TRUE(ball && crate);
  a.client->Rpc(ball->objectId, "Paint", RpcMode::AllBuffered, {Value(1)}, "colour");
  Settle();
  const Room* room = server_->FindRoom("r");
  ASSERT_NE(room, nullptr);

  std::string b = std::to_string(ball->objectId), c = std::to_string(crate->objectId);
  // Joins, copies the replayed calls and leaves again, so that the next joiner meets a room with
  // the same content.
  auto lateJoinerSees = [&](const std::string& nickname) {
    TestPeer& late = AddPlayerInRoom(nickname, "r");
    Settle();
    std::vector<std::string> calls = late.calls;
    late.client->LeaveRoom();
    Settle();
    return calls;
  };
  EXPECT_THAT(lateJoinerSees("J1"),
              ElementsAre("instantiate Ball " + b + " owner 1",
                          "instantiate Crate " + c + " owner 1", "rpc Paint 1 [1]"));
  const std::vector<PacketRef>* cached = room->CachedReplay();
  ASSERT_NE(cached, nullptr);
  // The address identifies the encoding: finding it again later means the packet was reused, which
  // equal bytes would not prove.
  const OutgoingPacket* first = cached->front().get();
  EXPECT_THAT(lateJoinerSees("J2"),
              ElementsAre("instantiate Ball " + b + " owner 1",
                          "instantiate Crate " + c + " owner 1", "rpc Paint 1 [1]"));
  ASSERT_NE(room->CachedReplay(), nullptr);
  EXPECT_EQ(room->CachedReplay()->front().get(), first);  // the same encoding, not a copy

  // An addition at the end extends it; a replacement, a removal and a new owner re-encode it.
  a.client->Rpc(crate->objectId, "Open", RpcMode::AllBuffered, {});
  Settle();
  ASSERT_NE(room->CachedReplay(), nullptr);
  // Two objects and two calls, one packet for each.
  EXPECT_EQ(room->CachedReplay()->size(), 4u);
  EXPECT_EQ(room->CachedReplay()->front().get(), first);
  // Shares object, sender and key with the first Paint and so replaces it. Destroying the crate
  // removes its Open call too, and A's departure leaves Heir as the one member to inherit the
  // ball. The replay shrinks to the ball and Paint [2], still credited to actor 1.
  a.client->Rpc(ball->objectId, "Paint", RpcMode::AllBuffered, {Value(2)}, "colour");
  a.client->Destroy(crate->objectId);
  TestPeer& heir = AddPlayerInRoom("Heir", "r");
  a.client->Disconnect();  // keepObjects: the ball passes to the next master
  Settle();
  EXPECT_THAT(lateJoinerSees("J3"), ElementsAre("instantiate Ball " + b + " owner " +
                                                    std::to_string(heir.client->LocalActor()),
                                                "rpc Paint 1 [2]"));
}

// ---- every accepted state is deliverable: the largest properties reach a late joiner ----

TEST_F(RoomBoundsTest, LargestPropertiesTheSettingsAllowReachALateJoiner) {
  constexpr size_t kPacket = 64 * 1024 + 1024;  // what the program gives ENet
  RestartWithPacketLimit(kPacket, {});
  size_t cap = server_->Settings().maxPropertyBytesPerRoom;
  // The first two values alone take 60 000 bytes, so a smaller cap would refuse them before the
  // edge is reached.
  ASSERT_GT(cap, 60'000u);
  ASSERT_LE(cap, kPacket);

  // Long names make the rest of Joined large as well: a 128-byte room name and 64-byte nicknames,
  // with the late joiner as the twentieth player.
  std::string roomName(128, 'r');
  std::vector<TestPeer*> members;
  for (int i = 0; i < 19; ++i) {
    // A two-letter suffix, from aa for 0 to bi for 18, keeps the nicknames distinct.
    std::string nickname = std::string(62, 'n') + char('a' + i / 10) + char('a' + i % 10);
    members.push_back(&AddPlayerInRoom(nickname, roomName));
  }
  TestPeer& owner = *members.front();
  // Three values of 30 000 bytes: the third would make Joined larger than a packet.
  owner.client->SetRoomProperties({{"p1", Value(std::string(30'000, 'a'))}});
  owner.client->SetRoomProperties({{"p2", Value(std::string(30'000, 'b'))}});
  Settle();
  const Room* room = server_->FindRoom(roomName);
  ASSERT_NE(room, nullptr);
  size_t used = Room::EncodedPropertyBytes(room->Properties());
  // Fill what is left to the last byte: key framing 3, key 2, value tag 1, length 2.
  std::string rest(cap - used - 3 - 2 - 1 - 2, 'c');
  owner.client->SetRoomProperties({{"p3", Value(rest)}});
  Settle();
  // Exact equality checks the framing sum of 8 bytes used for the filler value. If the encoding
  // changes, this line fails first, instead of the test quietly stopping short of the cap.
  ASSERT_EQ(Room::EncodedPropertyBytes(room->Properties()), cap);

  TestPeer& late = AddPlayerInRoom(std::string(64, 'z'), roomName);
  Settle();
  ASSERT_TRUE(late.client->InRoom());
  const ValueMap& seen = late.client->CurrentRoom()->options.properties;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.at("p1"), Value(std::string(30'000, 'a')));
  EXPECT_EQ(seen.at("p3"), Value(rest));
  EXPECT_EQ(late.client->PlayerList().size(), 20u);

  // One byte more is refused with a reason, and the room stays as it was.
  engine::LogCapture logged(log_);
  // Sent by another member, so the drop leaves the owner in the room.
  members[1]->client->SetRoomProperties({{"p4", Value(true)}});
  Settle();
  EXPECT_FALSE(members[1]->client->IsConnected());
  EXPECT_THAT(members[1]->lastDetail, HasSubstr("room properties over"));
  EXPECT_EQ(room->Properties().size(), 3u);
}

TEST_F(RoomBoundsTest, InitialPropertiesOverTheCapAreRefused) {
  RoomServerSettings s;
  s.maxPropertyBytesPerRoom = 10'000;
  RestartWithPacketLimit(64 * 1024 + 1024, s);
  TestPeer& p = AddPeer("A");
  RoomOptions options;
  // Each value would fit under 10 000 bytes alone; together they exceed it, so it is the sum that
  // is refused.
  options.properties = {{"a", Value(std::string(6'000, 'a'))},
                        {"b", Value(std::string(6'000, 'b'))}};
  p.client->CreateRoom("r", options);
  Settle();
  EXPECT_EQ(p.lastJoinError, JoinError::InvalidOptions);
  EXPECT_EQ(server_->FindRoom("r"), nullptr);
}

TEST_F(RoomBoundsTest, RoomListHoldsAsManyRoomsAsOnePacketCarries) {
  RoomServerSettings s;
  s.maxNameBytes = 128;
  RestartWithPacketLimit(4000, s);
  // Forty names of 123 bytes need 4920 bytes, and at most 32 of them could fit in 4000. The list
  // must therefore be shortened before it is sent, rather than fail in the send.
  for (int i = 0; i < 40; ++i) {
    AddPlayerInRoom("p" + std::to_string(i), std::string(120, 'a') + std::to_string(100 + i));
  }
  TestPeer& asker = AddPeer("Asker");
  size_t listed = 0;
  asker.client->Events().roomList = [&](const RoomList& list) { listed = list.rooms.size(); };
  engine::LogCapture logged(log_);
  asker.client->RequestRoomList();
  Settle();
  EXPECT_TRUE(asker.client->IsConnectedAndReady());
  EXPECT_GT(listed, 20u);
  EXPECT_LT(listed, 40u);
  EXPECT_FALSE(logged.Contains(engine::LogLevel::Error, "could not deliver"));
}

// ---- a failed send is an event: logged, and the peer told or dropped ----

TEST_F(RoomBoundsTest, AnUndeliverableMessageIsLoggedAndItsReceiversDroppedWithACause) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  TestPeer& elsewhere = AddPlayerInRoom("D", "other");
  // A transport that carries less than the server accepted (a misconfigured deployment).
  serverTransport_->SetMaxPacketBytes(2000);
  engine::LogCapture logged(log_);
  // RpcMode::All runs A's own copy locally, so just B and C are due the 3000 characters that a
  // 2000-byte packet cannot carry. That is why A, the sender, stays connected.
  a.client->Rpc(1, "Big", RpcMode::All, {Value(std::string(3000, 'x'))});
  Settle();
  for (TestPeer* p : {&b, &c}) {
    EXPECT_FALSE(p->client->IsConnected()) << p->nickname;
    EXPECT_EQ(p->lastCause, DisconnectCause::ServerError) << p->nickname;
    EXPECT_THAT(p->lastDetail, HasSubstr("RpcEvent"));
  }
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Error, "could not deliver to peer"));
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Warning, "(B): server error"));
  EXPECT_GE(server_->GetStats().sendFailures, 2u);
  EXPECT_TRUE(a.Saw("player left B"));
  EXPECT_TRUE(a.Saw("player left C"));
  EXPECT_TRUE(a.client->IsConnectedAndReady());
  EXPECT_TRUE(elsewhere.client->IsConnectedAndReady());
}

// ---- peer text in the log ----

TEST_F(RoomBoundsTest, NicknameWithANewlineIsRefusedAndForgesNoLogLine) {
  engine::LogCapture logged(log_);
  RawPeer& eve = AddRawPeer("Eve\nroom service shutting down");
  Settle();
  // Nobody else polls this endpoint, so the goodbye and the drop are read here.
  eve.Pump();
  EXPECT_FALSE(eve.connected);
  EXPECT_EQ(eve.cause, DisconnectCause::ProtocolAbuse);
  EXPECT_THAT(eve.goodbye, HasSubstr("control characters"));
  // Neither a raw line break nor the second half of the nickname, even behind an escaped break,
  // may show up.
  for (const auto& line : logged.Lines()) {
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("room service shutting down"), std::string::npos) << line.text;
  }
}

struct NameCase {
  const char* name;
  bool inRoom;
  std::function<void(TestPeer&)> act;
  const char* expected;  // a recorded event, or "disconnected" for a drop
};

class ControlCharacterTest : public RoomBoundsTest,
                             public ::testing::WithParamInterface<NameCase> {};

TEST_P(ControlCharacterTest, RefusedAtTheDoor) {
  TestPeer& p = GetParam().inRoom ? AddPlayerInRoom("A", "lobby") : AddPeer("A");
  engine::LogCapture logged(log_);
  GetParam().act(p);
  Settle();
  EXPECT_TRUE(p.Saw(GetParam().expected)) << ::testing::PrintToString(p.events);
  for (const auto& line : logged.Lines()) {
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
  }
}

// The outcome depends on the request: bad text in CreateRoom ends in a join error, a bad property
// key inside a room in a drop. The rows cover line breaks, DEL and a C1 control in its two-byte
// UTF-8 form.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCharacterTest,
    ::testing::Values(NameCase{"RoomName", false,
                               [](TestPeer& p) { p.client->CreateRoom("r\nx", {}); },
                               "join failed invalid room name"},
                      NameCase{"RoomNameDel", false,
                               [](TestPeer& p) { p.client->CreateRoom("r\x7fx", {}); },
                               "join failed invalid room name"},
                      NameCase{"InitialPropertyKey", false,
                               [](TestPeer& p) {
                                 RoomOptions o;
                                 o.properties = {{"k\n", Value(1)}};
                                 p.client->CreateRoom("r", o);
                               },
                               "join failed invalid room options"},
                      NameCase{"PropertyKey", true,
                               [](TestPeer& p) {
                                 p.client->SetRoomProperties({{"k\r\n", Value(1)}});
                               },
                               "disconnected kicked for protocol abuse"},
                      NameCase{"PropertyKeyC1", true,
                               [](TestPeer& p) {
                                 p.client->SetRoomProperties({{"k\xc2\x9b", Value(1)}});
                               },
                               "disconnected kicked for protocol abuse"}),
    [](const auto& info) { return info.param.name; });

class AppVersionLogTest : public RoomBoundsTest {
 protected:
  // The lambda builds the settings in the initializer, as the base class needs them before this
  // constructor's body runs.
  AppVersionLogTest()
      : RoomBoundsTest([] {
          RoomServerSettings s;
          s.appVersion = "2.0";
          return s;
        }()) {}
};

TEST_F(AppVersionLogTest, AnotherAppVersionIsLoggedEscaped) {
  engine::LogCapture logged(log_);
  // A bare endpoint, because a fixture client would send its own app version. Its answer is not
  // read; the test judges by the log.
  auto t = network_.CreateClient();
  t->Connect("rooms");
  Settle();
  t->Send(1, Channel::Reliable, Encode(Hello{kProtocolVersion, "1.0\nforged line", "Eve"}));
  Settle();
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Warning, "app version '1.0\\nforged line'"));
  for (const auto& line : logged.Lines()) {
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
  }
}

}  // namespace
}  // namespace net::testing
