// A front end and shards over one simulated network: clients know only the front end's address
// and are sent to the shard that holds their room without the game noticing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "net/protocol/Codec.h"
#include "net/server/FrontEnd.h"
#include "net/server/ShardLink.h"
#include "tests/net/MemoryRoomFixture.h"

namespace net::testing {
namespace {

constexpr const char* kSecret = "shared secret of the test";

// The server is built on relayTransport, and the link on linkTransport and the server. Members are
// destroyed in reverse order, so this declaration order lets each user go before what it was built
// on.
struct TestShard {
  std::string name;
  std::unique_ptr<MemoryTransport> relayTransport;
  std::unique_ptr<MemoryTransport> linkTransport;
  std::unique_ptr<RoomServer> server;
  std::unique_ptr<ShardLink> link;
};

class ShardTest : public ::testing::Test {
 protected:
  ShardTest() { StartFrontEnd(); }

  // Also serves as a restart. The old front end goes first because it was built on the transport
  // that the next line replaces; the new one starts with nothing carried over from the old.
  void StartFrontEnd() {
    front_.reset();
    frontTransport_ = network_.Listen("front");
    FrontEndSettings settings;
    settings.secret = kSecret;
    settings.seed = 3;
    front_ = std::make_unique<FrontEnd>(*frontTransport_, log_, settings);
  }
  void StopFrontEnd() {
    front_.reset();
    frontTransport_.reset();
  }

  // Starts a relay listening under the shard's name and a link that dials the front end over a
  // transport of its own. Registration takes simulated time and has not happened on return, so
  // callers wait for AllRegistered before they count on the shard.
  TestShard& AddShard(const std::string& name, const std::string& secret = kSecret,
                      std::string address = {}) {
    auto shard = std::make_unique<TestShard>();
    shard->name = name;
    shard->relayTransport = network_.Listen(name);
    shard->linkTransport = network_.CreateClient();
    RoomServerSettings relay;
    relay.seed = 11 + shards_.size();
    // Makes the relay turn down rooms that were not reserved; RoomCodesAreUniqueOverEveryShard
    // checks this by creating a room on a shard directly.
    relay.reservedNamesOnly = true;
    shard->server = std::make_unique<RoomServer>(*shard->relayTransport, log_, relay);
    ShardLinkSettings link;
    link.front = "front";
    link.secret = secret;
    link.shard = name;
    link.address = address.empty() ? name : address;
    shard->link = std::make_unique<ShardLink>(*shard->linkTransport, *shard->server, log_, link);
    // The vector holds pointers, so the returned reference stays good when later shards make it
    // grow.
    shards_.push_back(std::move(shard));
    return *shards_.back();
  }
  // The shard's process is gone: its sockets close without a word.
  void Kill(TestShard& shard) {
    // The link goes before the server it was built on, and both before their transports. The entry
    // itself stays in shards_ with null members, which is why Step and AllRegistered test the
    // pointers.
    shard.link.reset();
    shard.server.reset();
    shard.relayTransport.reset();
    shard.linkTransport.reset();
  }

  // Returns once the client is ready at the front end, which it finds through the region "test".
  // The wait is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
  // value, so a failed connect is reported but the peer is still returned.
  TestPeer& AddClient(const std::string& nickname) {
    auto peer = std::make_unique<TestPeer>();
    peer->nickname = nickname;
    peer->transport = network_.CreateClient();
    RoomClientSettings settings;
    settings.appVersion = "test";
    settings.nickname = nickname;
    settings.regions = {{"test", "front"}};
    peer->client = std::make_unique<RoomClient>(*peer->transport, log_, settings);
    AttachRecorder(*peer);
    peers_.push_back(std::move(peer));
    TestPeer& p = *peers_.back();
    p.client->Connect("test");
    EXPECT_TRUE(RunUntil([&] { return p.client->IsConnectedAndReady(); }));
    return p;
  }

  // Moves the simulated clock on by one millisecond, then gives the front end, the shards and the
  // clients their turn in that order, all with the same time.
  void Step() {
    network_.Advance(1000);
    int64_t now = network_.NowMicros();
    // Null between StopFrontEnd and StartFrontEnd, while shards and clients keep running.
    if (front_) front_->Service(now);
    for (auto& s : shards_) {
      if (s->server) s->server->Service(now);
      if (s->link) s->link->Service(now);
    }
    for (auto& p : peers_) p->client->Service(now);
  }
  // The condition is tested before each step and once more after the last, so one that already
  // holds costs no simulated time. One step is a millisecond, so the default gives up after three
  // simulated seconds.
  bool RunUntil(const std::function<bool()>& pred, int maxMs = 3000) {
    for (int i = 0; i < maxMs; ++i) {
      if (pred()) return true;
      Step();
    }
    return pred();
  }
  void RunMs(int ms) {
    for (int i = 0; i < ms; ++i) Step();
  }
  // Killed shards are skipped, and with no shards at all the answer is true.
  bool AllRegistered() {
    for (auto& s : shards_) {
      if (s->link && !s->link->Registered()) return false;
    }
    return true;
  }
  TestShard* ShardNamed(const std::string& name) {
    for (auto& s : shards_) {
      if (s->name == name) return s.get();
    }
    return nullptr;
  }
  int Count(const TestPeer& p, const std::string& line) {
    return static_cast<int>(std::count(p.events.begin(), p.events.end(), line));
  }

  // Declared first so that it is destroyed last, after the transports it handed out.
  MemoryNetwork network_{5};
  engine::Log log_{engine::Log::Options{"shard-test", false, ""}};
  std::unique_ptr<MemoryTransport> frontTransport_;
  std::unique_ptr<FrontEnd> front_;
  std::vector<std::unique_ptr<TestShard>> shards_;
  std::vector<std::unique_ptr<TestPeer>> peers_;
};

TEST_F(ShardTest, ClientIsSentToItsRoomsShardWithoutTheGameNoticing) {
  AddShard("shard-a");
  AddShard("shard-b");
  ASSERT_TRUE(RunUntil([&] { return AllRegistered(); }));
  TestPeer& a = AddClient("A");
  TestPeer& b = AddClient("B");

  ASSERT_TRUE(a.client->CreateRoom("12345", {}));
  ASSERT_TRUE(RunUntil([&] { return a.client->InRoom(); }));
  EXPECT_TRUE(a.client->OnShard());
  std::string shard = front_->ShardOf("12345");
  ASSERT_FALSE(shard.empty());
  EXPECT_NE(ShardNamed(shard)->server->FindRoom("12345"), nullptr);

  ASSERT_TRUE(b.client->JoinRoom("12345"));
  ASSERT_TRUE(RunUntil([&] { return b.client->InRoom() && a.Saw("entered B"); }));
  // One "connected" each, from the front end: the hop to the shard is not a new connection.
  EXPECT_EQ(Count(a, "connected"), 1);
  EXPECT_THAT(a.events, ::testing::Contains("created"));
  EXPECT_FALSE(a.Saw("disconnected time-out"));

  b.client->Rpc(7, "Go", RpcMode::AllViaServer, {Value(1)});
  ASSERT_TRUE(RunUntil([&] { return a.calls.size() == 1 && b.calls.size() == 1; }));
  // The 2 goes with B, the second to enter the room, and not with the 7 passed as the object id;
  // [1] is the argument list.
  EXPECT_EQ(a.calls[0], "rpc Go 2 [1]");

  // Leaving the room takes the client back to the front end, where the lobby is.
  a.client->LeaveRoom();
  ASSERT_TRUE(RunUntil([&] { return a.Saw("left") && a.client->IsConnectedAndReady(); }));
  EXPECT_FALSE(a.client->OnShard());
  EXPECT_EQ(Count(a, "connected"), 1);
  RunMs(100);  // the shard tells the front end of the change within its change beat
  // B is still in the room, which keeps it open, and no other room exists, so the random pick can
  // only be "12345".
  ASSERT_TRUE(a.client->JoinRandomRoom());
  ASSERT_TRUE(RunUntil([&] { return a.client->InRoom(); })) << ::testing::PrintToString(a.events);
  EXPECT_EQ(a.client->CurrentRoom()->name, "12345");
}

TEST_F(ShardTest, RoomCodesAreUniqueOverEveryShard) {
  AddShard("shard-a");
  AddShard("shard-b");
  ASSERT_TRUE(RunUntil([&] { return AllRegistered(); }));
  TestPeer& a = AddClient("A");
  TestPeer& b = AddClient("B");
  a.client->CreateRoom("55555", {});
  // At once, before any beat told the front end about the room: the reservation holds.
  b.client->CreateRoom("55555", {});
  // JoinError::Count stands for "no join error yet" in lastJoinError, so this waits until B has
  // been refused.
  ASSERT_TRUE(RunUntil([&] { return a.client->InRoom() && b.lastJoinError != JoinError::Count; }));
  EXPECT_EQ(b.lastJoinError, JoinError::AlreadyExists);

  // Rooms the front end names spread over both shards and never repeat.
  std::set<std::string> names;
  std::set<std::string> used;
  // Each room gets its own client, which stays in it. Six distinct names mean no repeat, and two
  // distinct shards mean both were used.
  for (int i = 0; i < 6; ++i) {
    TestPeer& p = AddClient("P" + std::to_string(i));
    p.client->CreateRoom("", {});
    ASSERT_TRUE(RunUntil([&] { return p.client->InRoom(); }));
    names.insert(p.client->CurrentRoom()->name);
    used.insert(front_->ShardOf(p.client->CurrentRoom()->name));
  }
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(used.size(), 2u);

  // A shard makes no room the front end did not reserve, so no client can go round it.
  TestPeer& sneaky = AddClient("S");
  sneaky.client->Disconnect();
  ASSERT_TRUE(RunUntil([&] { return !sneaky.client->IsConnected(); }));
  // Dials the relay's own address, bypassing the front end. The connection itself succeeds; the
  // refusal comes only when the client tries to create a room.
  sneaky.client->ConnectTo("shard-a");
  ASSERT_TRUE(RunUntil([&] { return sneaky.client->IsConnectedAndReady(); }));
  sneaky.client->CreateRoom("66666", {});
  ASSERT_TRUE(RunUntil([&] { return sneaky.lastJoinError != JoinError::Count; }));
  EXPECT_EQ(sneaky.lastJoinError, JoinError::InvalidName);
}

TEST_F(ShardTest, KilledShardDropsOnlyItsOwnRoomsAndTellsItsPlayersWhy) {
  AddShard("shard-a");
  AddShard("shard-b");
  ASSERT_TRUE(RunUntil([&] { return AllRegistered(); }));
  TestPeer& a1 = AddClient("A1");
  TestPeer& b1 = AddClient("B1");
  a1.client->CreateRoom("100", {});
  ASSERT_TRUE(RunUntil([&] { return a1.client->InRoom(); }));
  b1.client->CreateRoom("200", {});
  ASSERT_TRUE(RunUntil([&] { return b1.client->InRoom(); }));
  // The rest of the test needs the two rooms on different shards, or the kill below would take
  // both.
  ASSERT_NE(front_->ShardOf("100"), front_->ShardOf("200"));
  TestPeer& a2 = AddClient("A2");
  a2.client->JoinRoom("100");
  TestPeer& b2 = AddClient("B2");
  b2.client->JoinRoom("200");
  ASSERT_TRUE(RunUntil([&] { return a2.client->InRoom() && b2.client->InRoom(); }));

  Kill(*ShardNamed(front_->ShardOf("100")));
  ASSERT_TRUE(RunUntil([&] { return !a1.client->IsConnected() && !a2.client->IsConnected(); }));
  EXPECT_EQ(a1.lastCause, DisconnectCause::ShardLost);
  EXPECT_EQ(a2.lastCause, DisconnectCause::ShardLost);
  // Waited for separately, since the front end learns of the loss over the shard's link and not
  // from the clients.
  ASSERT_TRUE(RunUntil([&] { return front_->Shards().size() == 1; }));
  EXPECT_EQ(front_->ShardOf("100"), "");

  // The other shard's room plays on.
  b1.client->Rpc(7, "StillHere", RpcMode::AllViaServer, {});
  ASSERT_TRUE(RunUntil([&] { return b2.calls.size() == 1; }));
  EXPECT_TRUE(b1.client->InRoom());
  EXPECT_FALSE(b1.Saw("disconnected room server lost"));

  // A player of the lost room who comes back finds it gone, and a new room lands on the shard
  // that is left.
  a1.client->Connect("test");
  ASSERT_TRUE(RunUntil([&] { return a1.client->IsConnectedAndReady(); }));
  a1.client->JoinRoom("100");
  ASSERT_TRUE(RunUntil([&] { return a1.Saw("join failed room not found"); }));
  a1.client->CreateRoom("", {});
  ASSERT_TRUE(RunUntil([&] { return a1.client->InRoom(); }));
  // Room "200" was on the shard that survived, so its shard is the one the new room must share.
  EXPECT_EQ(front_->ShardOf(a1.client->CurrentRoom()->name), front_->ShardOf("200"));
}

TEST_F(ShardTest, RestartedFrontEndRebuildsItsDirectoryFromTheBeats) {
  AddShard("shard-a");
  ASSERT_TRUE(RunUntil([&] { return AllRegistered(); }));
  TestPeer& a = AddClient("A");
  a.client->CreateRoom("4242", {});
  ASSERT_TRUE(RunUntil([&] { return a.client->InRoom(); }));

  StopFrontEnd();
  RunMs(200);
  StartFrontEnd();
  // The new front end starts with an empty directory, so this answer can only come from the shard.
  // The limit is 5000 ms instead of 3000 to leave time for the link to come back first.
  ASSERT_TRUE(RunUntil([&] { return front_->ShardOf("4242") == "shard-a"; }, 5000));
  // The room was never touched: its player is still in it, and a newcomer finds it by code.
  EXPECT_TRUE(a.client->InRoom());
  TestPeer& b = AddClient("B");
  b.client->JoinRoom("4242");
  ASSERT_TRUE(RunUntil([&] { return b.client->InRoom() && a.Saw("entered B"); }));
}

TEST_F(ShardTest, ShardWithoutTheSecretIsRefused) {
  TestShard& rogue = AddShard("rogue", "guessed");
  // A fixed run, because waiting for AllRegistered would never succeed here.
  RunMs(500);
  EXPECT_FALSE(rogue.link->Registered());
  EXPECT_TRUE(front_->Shards().empty());
  TestPeer& a = AddClient("A");
  a.client->CreateRoom("1", {});
  ASSERT_TRUE(RunUntil([&] { return a.lastJoinError != JoinError::Count; }));
  // The rogue's relay is running, but the front end has no registered shard to place the room on.
  EXPECT_EQ(a.lastJoinError, JoinError::ShardUnreachable);
}

TEST_F(ShardTest, ClientThatCannotReachItsShardIsToldSoAndStaysInTheLobby) {
  // Registration still succeeds, because the link itself dials "front"; the bad address matters
  // only once a client is sent there.
  AddShard("shard-a", kSecret, "nowhere");  // advertises an address nobody listens on
  ASSERT_TRUE(RunUntil([&] { return AllRegistered(); }));
  TestPeer& a = AddClient("A");
  a.client->CreateRoom("9", {});
  ASSERT_TRUE(RunUntil([&] { return a.lastJoinError != JoinError::Count; }));
  EXPECT_EQ(a.lastJoinError, JoinError::ShardUnreachable);
  ASSERT_TRUE(RunUntil([&] { return a.client->IsConnectedAndReady(); }));
  EXPECT_FALSE(a.client->InRoom());
  EXPECT_EQ(Count(a, "connected"), 1);
  EXPECT_FALSE(a.Saw("disconnected connect failed"));
}

TEST_F(ShardTest, LobbyFiguresCoverEveryShard) {
  AddShard("shard-a");
  AddShard("shard-b");
  ASSERT_TRUE(RunUntil([&] { return AllRegistered(); }));
  for (int i = 0; i < 4; ++i) {
    TestPeer& p = AddClient("P" + std::to_string(i));
    p.client->CreateRoom("", {});
    ASSERT_TRUE(RunUntil([&] { return p.client->InRoom(); }));
  }
  TestPeer& watcher = AddClient("W");
  RunMs(1100);  // a beat from each shard
  watcher.client->RequestLobbyStats();
  // The four rooms stay open because each creator remains inside, and the front end has to add up
  // both shards' figures to reach 4.
  ASSERT_TRUE(RunUntil([&] { return watcher.client->RoomsOnline() == 4; }));
  EXPECT_EQ(watcher.client->PlayersOnline(), 5u);  // four on shards, one in the lobby
  bool listed = false;
  // Runs inside Step during the wait below, so the flag shows that the size check was really
  // reached.
  watcher.client->Events().roomList = [&](const RoomList& list) {
    listed = true;
    EXPECT_EQ(list.rooms.size(), 4u);
  };
  watcher.client->RequestRoomList();
  ASSERT_TRUE(RunUntil([&] { return listed; }));
}

}  // namespace
}  // namespace net::testing
