/*
 * Tests the room server through clients on the in-memory network: order of delivery, replay to
 * late joiners, ownership and the master role, finding rooms, properties, rejoining, streaming and
 * the dropping of peers that break the limits. A request passes from a client over its transport
 * to the server and comes back as callbacks, which the fixture records as lines to compare.
 * Requests take effect once time is stepped, so a test acts, settles and then looks. Where the
 * client itself would refuse to send something, the test writes encoded messages straight to the
 * transport, to reach the server's own check.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "net/protocol/Codec.h"
#include "tests/net/MemoryRoomFixture.h"

namespace net::testing {
namespace {

using ::testing::ElementsAre;

class RoomServerTest : public MemoryRoomFixture {};

// ---- delivery modes ----

struct ModeCase {
  RpcMode mode;
  bool senderAtOnce;         // the sender's own copy runs inside the send
  bool sameOrderEverywhere;  // every peer sees the two senders' calls in one order
  // The server keeps these calls and sends them to whoever joins afterwards.
  bool replayedToLateJoiner;
};

class DeliveryModeTest : public MemoryRoomFixture,
                         public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DeliveryModeTest, OrderingWithThreePeers) {
  const ModeCase& c = GetParam();
  // With a delay on the link, each sender's calls are under way before the other's arrive, so the
  // modes can differ in order.
  network_.SetConditions({5000, 0, 0});  // 5 ms each way
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& third = AddPlayerInRoom("C", "r");
  // Drops the lines from joining, so the counts below cover the Go calls alone.
  for (auto* p : {&a, &b, &third}) p->ClearLog();

  // A and B call at the same instant, twice each.
  for (int i = 1; i <= 2; ++i) {
    a.client->Rpc(7, "Go", c.mode, {Value(i)});
    b.client->Rpc(7, "Go", c.mode, {Value(10 + i)});
  }
  // Checked before any step, when nothing can have come back from the server: lines found here can
  // stem from the send itself alone.
  EXPECT_EQ(a.calls.size(), c.senderAtOnce ? 2u : 0u);
  EXPECT_EQ(b.calls.size(), c.senderAtOnce ? 2u : 0u);
  RunMs(50);

  // Two calls from each of two senders reach everyone once, the sender included; a copy run at
  // once must not be followed by a second from the server.
  for (auto* p : {&a, &b, &third}) ASSERT_EQ(p->calls.size(), 4u) << p->nickname;
  // Each sender's own calls keep their order everywhere.
  for (auto* p : {&a, &b, &third}) {
    std::vector<std::string> fromA, fromB;
    // Sorts by the sender field, which stands right before the bracket: "rpc Go 2 [11]" goes to
    // fromB although its argument is made of ones.
    for (const auto& line : p->calls)
      (line.find(" 1 [") != std::string::npos ? fromA : fromB).push_back(line);
    EXPECT_THAT(fromA, ElementsAre("rpc Go 1 [1]", "rpc Go 1 [2]")) << p->nickname;
    EXPECT_THAT(fromB, ElementsAre("rpc Go 2 [11]", "rpc Go 2 [12]")) << p->nickname;
  }
  // The third peer sends nothing, so what it sees is the order of the server.
  if (c.sameOrderEverywhere) {
    EXPECT_EQ(a.calls, third.calls);
    EXPECT_EQ(b.calls, third.calls);
  } else {
    // Run at once, each sender sees its own calls first.
    EXPECT_EQ(a.calls.front(), "rpc Go 1 [1]");
    EXPECT_EQ(b.calls.front(), "rpc Go 2 [11]");
    // Follows from the two lines above: each list starts with a different call, so they cannot be
    // equal.
    EXPECT_NE(a.calls, b.calls);
  }

  // Joins after the calls are over, so whatever it gets is replay.
  TestPeer& late = AddPlayerInRoom("D", "r");
  RunMs(50);
  if (c.replayedToLateJoiner) {
    EXPECT_EQ(late.calls, third.calls) << "replayed in server order";
  } else {
    EXPECT_TRUE(late.calls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DeliveryModeTest,
                         ::testing::Values(ModeCase{RpcMode::All, true, false, false},
                                           ModeCase{RpcMode::AllBuffered, true, false, true},
                                           ModeCase{RpcMode::AllViaServer, false, true, false},
                                           ModeCase{RpcMode::AllBufferedViaServer, false, true,
                                                    true}),
                         [](const auto& info) {
                           // gtest parameter names may not contain dashes, so they are taken out
                           // of the mode's name.
                           std::string n = RpcModeName(info.param.mode);
                           std::erase(n, '-');
                           return n;
                         });

TEST_F(RoomServerTest, LocalDeliveryHookRunsTheSendersCopyWithItsActor) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  std::vector<std::string> local;
  // With this hook set, the sender's copy goes to it instead of the usual callback, which is why
  // a.calls stays empty. The copy carries actor 1 although it has not been through the server.
  a.client->Events().localRpc = [&](const RpcEvent& e) { local.push_back(Describe(e)); };
  a.client->Rpc(3, "Dive", RpcMode::All, {Value("x")});
  EXPECT_THAT(local, ElementsAre("rpc Dive 1 [\"x\"]"));
  EXPECT_TRUE(a.calls.empty());
}

// ---- buffering and objects ----

TEST_F(RoomServerTest, LateJoinerGetsObjectsAndBufferedCallsInServerOrder) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  auto first = a.client->Instantiate("Player", {1, 2, 3}, {}, {Value("red")});
  ASSERT_TRUE(first);
  // The replay interleaves objects and calls as the server received them, so a call comes after
  // the object it is for. Of the seven things sent before the Destroy, four are left: Player,
  // SetColor, Bot and Wave.
  a.client->Rpc(first->objectId, "SetColor", RpcMode::AllBuffered, {Value(1)});
  auto second = a.client->Instantiate("Bot", {}, {}, {});
  a.client->Rpc(second->objectId, "Wave", RpcMode::AllBufferedViaServer, {});
  a.client->Rpc(second->objectId, "Jump", RpcMode::AllViaServer, {});  // not buffered
  auto third = a.client->Instantiate("Shell", {}, {}, {});
  a.client->Rpc(third->objectId, "Boom", RpcMode::AllBuffered, {});
  a.client->Destroy(third->objectId);  // takes its buffered call with it
  Settle();

  TestPeer& late = AddPlayerInRoom("B", "r");
  Settle();
  std::string id1 = std::to_string(first->objectId), id2 = std::to_string(second->objectId);
  EXPECT_THAT(late.calls,
              ElementsAre("instantiate Player " + id1 + " owner 1", "rpc SetColor 1 [1]",
                          "instantiate Bot " + id2 + " owner 1", "rpc Wave 1 []"));
  // The creator's nickname is replayed along with the object.
  const ObjectInfo* info = late.client->FindObject(first->objectId);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->creatorNickname, "A");
}

// Every call, object and stream message goes on with the scene its sender had open when it sent
// it, also when the relay replays it to a later joiner after the sender has moved on.
TEST_F(RoomServerTest, TheSendersSceneTravelsWithItsTrafficAndItsReplay) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  std::vector<std::string> seen;
  auto describe = [](const std::string& what, const SceneTag& scene) {
    return what + " " + scene.name + "#" + std::to_string(scene.generation);
  };
  // Replaces the recorder's callbacks with ones that also write down the scene, for example "rpc
  // Show MapLoader#3".
  auto listen = [&](TestPeer& p) {
    p.client->Events().instantiated = [&, describe](const InstantiateEvent& e) {
      seen.push_back(describe("instantiate " + e.templateName, e.scene));
    };
    p.client->Events().rpcReceived = [&, describe](const RpcEvent& e) {
      seen.push_back(describe("rpc " + e.operation, e.scene));
    };
    p.client->Events().streamReceived = [&, describe](int32_t, const StreamEntry&,
                                                      const SceneTag& scene) {
      seen.push_back(describe("stream", scene));
    };
  };
  listen(b);
  // The tag applies to what is sent from here on: Screen and Show get MapLoader 3, and after the
  // next SetScene Player and Dress get Map 4.
  a.client->SetScene({"MapLoader", 3});
  auto screen = a.client->Instantiate("Screen", {}, {}, {});
  a.client->Rpc(screen->objectId, "Show", RpcMode::AllBuffered, {});
  a.client->SetScene({"Map", 4});
  auto player = a.client->Instantiate("Player", {}, {}, {});
  a.client->Rpc(player->objectId, "Dress", RpcMode::AllBufferedViaServer, {});
  a.client->Events().serialize = [&](std::vector<StreamEntry>& out) {
    out.push_back({player->objectId, {1}});
  };
  RunMs(60);
  // Ends the streaming, so that no further entries mix with the lines checked after the late join.
  a.client->Events().serialize = nullptr;
  RunMs(60);
  ASSERT_GE(seen.size(), 5u);
  // Compares the first five lines only, because the stream may have delivered more than one entry.
  EXPECT_THAT(std::vector<std::string>(seen.begin(), seen.begin() + 5),
              ElementsAre("instantiate Screen MapLoader#3", "rpc Show MapLoader#3",
                          "instantiate Player Map#4", "rpc Dress Map#4", "stream Map#4"));

  seen.clear();
  // Added without a room, so the callbacks are in place before the join brings the replay.
  TestPeer& late = AddPeer("C");
  listen(late);
  late.client->JoinRoom("r");
  RunUntil([&] { return late.client->InRoom(); });
  Settle();
  // Objects and calls keep the scene of their sending, although A has long moved to Map 4. Stream
  // entries are not replayed.
  EXPECT_THAT(seen, ElementsAre("instantiate Screen MapLoader#3", "rpc Show MapLoader#3",
                                "instantiate Player Map#4", "rpc Dress Map#4"));
}

TEST_F(RoomServerTest, ABufferedCallWithAReplaceKeyKeepsOnlyTheLatestOfItsSlot) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  auto own = a.client->Instantiate("Player", {}, {}, {});
  auto other = a.client->Instantiate("Bot", {}, {}, {});
  ASSERT_TRUE(own && other);
  a.client->Rpc(own->objectId, "Hat", RpcMode::AllBuffered, {Value(1)});  // no key: stays
  // A slot is made of object, sender and key; the operation is not part of it, so Up replaces
  // Down. Seven calls are sent and four remain: Hat without a key, the last Down of A on its own
  // object, the Down on the other object, and B's Wave, which replaced B's Up.
  a.client->Rpc(own->objectId, "Down", RpcMode::AllBuffered, {}, "ragdoll");
  a.client->Rpc(other->objectId, "Down", RpcMode::AllBuffered, {}, "ragdoll");  // other object
  a.client->Rpc(own->objectId, "Up", RpcMode::AllBuffered, {}, "ragdoll");
  a.client->Rpc(own->objectId, "Down", RpcMode::AllBufferedViaServer, {}, "ragdoll");
  // Another peer cannot wipe the owner's slot, only its own call in it.
  b.client->Rpc(own->objectId, "Up", RpcMode::AllBuffered, {}, "ragdoll");
  b.client->Rpc(own->objectId, "Wave", RpcMode::AllBuffered, {}, "ragdoll");
  Settle();
  EXPECT_EQ(server_->FindRoom("r")->Buffered().size(), 4u);

  TestPeer& late = AddPlayerInRoom("C", "r");
  Settle();
  std::string id1 = std::to_string(own->objectId), id2 = std::to_string(other->objectId);
  EXPECT_THAT(late.calls, ElementsAre("instantiate Player " + id1 + " owner 1",
                                      "instantiate Bot " + id2 + " owner 1", "rpc Hat 1 [1]",
                                      "rpc Down 1 []", "rpc Down 1 []", "rpc Wave 2 []"));
}

TEST_F(RoomServerTest, ObjectIdsOutsideTheSendersBlockAreRefused) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  // Forge an instantiate in A's block from B's connection.
  std::vector<uint8_t> bytes =
      Encode(net::Instantiate{1 * kObjectIdsPerActor + 5, "Player", {}, {}, {}, {}});
  // Sent by hand, because the client takes ids from its own block. B is actor 2, while the id lies
  // in the block of actor 1; the server answers with a notice and passes nothing on to A.
  b.transport->Send(1, Channel::Reliable, bytes);
  Settle();
  EXPECT_TRUE(b.Saw("notice object id outside the sender's block"));
  EXPECT_TRUE(a.calls.empty());
}

struct DepartureCase {
  bool keepObjects;
  // ID stands for the object's id, which is known only once the object exists; the test puts it
  // in.
  std::vector<std::string> laterJoinerSees;
};

class DepartureTest : public MemoryRoomFixture,
                      public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(DepartureTest, OwnerLeaving) {
  RoomOptions options;
  options.keepObjects = GetParam().keepObjects;
  TestPeer& master = AddPlayerInRoom("M", "r", options);
  TestPeer& owner = AddPlayerInRoom("O", "r");
  auto obj = owner.client->Instantiate("Player", {}, {}, {});
  owner.client->Rpc(obj->objectId, "Hat", RpcMode::AllBuffered, {Value(4)});
  Settle();
  // Clears what the joining and the Instantiate left, so the lines found below come from the
  // owner's leaving.
  master.ClearLog();
  owner.client->LeaveRoom();
  Settle();
  std::string id = std::to_string(obj->objectId);
  // The object passes to actor 1, the master, while the nickname of its creator stays O.
  if (GetParam().keepObjects) {
    EXPECT_TRUE(master.Saw("owner " + id + " 1"));
    ASSERT_NE(master.client->FindObject(obj->objectId), nullptr);
    EXPECT_EQ(master.client->FindObject(obj->objectId)->owner, 1);
    EXPECT_EQ(master.client->FindObject(obj->objectId)->creatorNickname, "O");
  } else {
    EXPECT_TRUE(master.Saw("destroy " + id));
    EXPECT_EQ(master.client->FindObject(obj->objectId), nullptr);
  }
  TestPeer& later = AddPlayerInRoom("L", "r");
  Settle();
  std::vector<std::string> expected;
  // Copies each line, as the shared case must not be changed. Lines without ID, such as the Hat
  // call, are taken over as they are.
  for (auto line : GetParam().laterJoinerSees) {
    auto pos = line.find("ID");
    if (pos != std::string::npos) line.replace(pos, 2, id);
    expected.push_back(line);
  }
  EXPECT_EQ(later.calls, expected);
}

// When objects are kept, the new owner shows in the instantiate line, but the Hat call still names
// actor 2 who sent it. Otherwise the buffered call goes with its object and a later joiner gets
// neither.
INSTANTIATE_TEST_SUITE_P(
    Rooms, DepartureTest,
    ::testing::Values(DepartureCase{true, {"instantiate Player ID owner 1", "rpc Hat 2 [4]"}},
                      DepartureCase{false, {}}),
    [](const auto& info) { return info.param.keepObjects ? "KeepsObjects" : "CleansUp"; });

// ---- master client ----

TEST_F(RoomServerTest, MasterPassesToNextInJoinOrderBeforePlayerLeftArrives) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  EXPECT_TRUE(a.client->IsMasterClient());
  // The logs must start empty, since the check on c compares the whole sequence: the new master is
  // announced first, so a handler of the departure already finds the role filled.
  b.ClearLog();
  c.ClearLog();
  a.client->LeaveRoom();
  Settle();
  EXPECT_THAT(c.events, ElementsAre("master 2", "player left A"));
  EXPECT_TRUE(b.client->IsMasterClient());
  EXPECT_FALSE(c.client->IsMasterClient());
}

TEST_F(RoomServerTest, MasterHandsOverOnRequestOnly) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  // A non-master cannot take the role; the client does not even ask.
  EXPECT_FALSE(b.client->SetMasterClient(2));
  // Goes past the client's own check to show that the server refuses the request as well, with a
  // notice.
  b.transport->Send(1, Channel::Reliable, Encode(SetMaster{2}));
  Settle();
  EXPECT_TRUE(b.Saw("notice not the master client"));
  EXPECT_TRUE(a.client->IsMasterClient());

  // Actor 3 gets the role although B joined earlier: join order decides when the master leaves,
  // not when the role is handed over.
  ASSERT_TRUE(a.client->SetMasterClient(3));
  Settle();
  for (auto* p : {&a, &b, &c}) EXPECT_TRUE(p->Saw("master 3")) << p->nickname;
  EXPECT_TRUE(c.client->IsMasterClient());
  EXPECT_FALSE(a.client->IsMasterClient());
}

// ---- finding rooms ----

TEST_F(RoomServerTest, JoinRandomHonoursItsFilters) {
  struct Made {
    std::string name;
    RoomOptions options;
  };
  auto make = [](std::string name, uint8_t max, bool visible, bool open, ValueMap props) {
    RoomOptions o;
    o.maxPlayers = max;
    o.visible = visible;
    o.open = open;
    o.properties = std::move(props);
    return Made{std::move(name), o};
  };
  // The rooms differ so that each filter has something to exclude: one is invisible, one is
  // closed, one holds 10 instead of 20, one has an extra property and one another mode.
  std::vector<Made> rooms = {
      make("hidden", 20, false, true, {{"mode", Value("race")}}),
      make("closed", 20, true, false, {{"mode", Value("race")}}),
      make("small", 10, true, true, {{"mode", Value("race")}}),
      make("big", 20, true, true, {{"mode", Value("race")}, {"bots", Value(true)}}),
      make("other", 20, true, true, {{"mode", Value("naval")}}),
  };
  for (auto& r : rooms) AddPlayerInRoom("owner-" + r.name, r.name, r.options);

  struct Query {
    ValueMap expected;
    // 0 accepts any size; another value has to equal the room's maximum.
    uint8_t maxPlayers;
    std::string result;  // room name, or empty for no match
  };
  // Asking for race alone leaves small and big, and small, which was made first, is expected. With
  // a size of 20, small drops out. Expecting bots to be false does not match big, where it is
  // true, nor small, which lacks the key. The last query expects no properties but a size no room
  // has.
  std::vector<Query> queries = {
      {{{"mode", Value("race")}}, 0, "small"},
      {{{"mode", Value("race")}}, 20, "big"},
      {{{"mode", Value("naval")}}, 0, "other"},
      {{{"bots", Value(true)}}, 0, "big"},
      {{{"mode", Value("race")}, {"bots", Value(false)}}, 0, ""},
      {{{"mode", Value("golf")}}, 0, ""},
      {{}, 12, ""},
  };
  int n = 0;
  for (const auto& q : queries) {
    // The counter keeps nicknames distinct. It has already moved on when printed, so a failure in
    // the first query shows 1.
    TestPeer& p = AddPeer("seeker" + std::to_string(n++));
    p.client->JoinRandomRoom(q.expected, q.maxPlayers);
    Settle();
    if (q.result.empty()) {
      EXPECT_EQ(p.lastJoinError, JoinError::NoMatch) << n;
      EXPECT_FALSE(p.client->InRoom());
    } else {
      ASSERT_TRUE(p.client->InRoom()) << n;
      EXPECT_EQ(p.client->CurrentRoom()->name, q.result) << n;
      // Leaves again, so that seekers do not fill the rooms for the queries after them.
      p.client->LeaveRoom();
      Settle();
    }
  }
}

struct RefusalCase {
  const char* name;
  RoomOptions options;
  // 0 means the room is never made, as it is the first of these players who creates it.
  int playersBefore;
  JoinError expected;
};

class RefusalTest : public MemoryRoomFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, JoinFailsWithReason) {
  const RefusalCase& c = GetParam();
  for (int i = 0; i < c.playersBefore; ++i) {
    AddPlayerInRoom("p" + std::to_string(i), "room", c.options);
  }
  // Enters by JoinRoom and not by the fixture's room helper, which would create a missing room.
  TestPeer& late = AddPeer("late");
  late.client->JoinRoom("room");
  Settle();
  EXPECT_EQ(late.lastJoinError, c.expected);
  EXPECT_FALSE(late.client->InRoom());
}

RoomOptions Sized(uint8_t max, bool open = true) {
  RoomOptions o;
  o.maxPlayers = max;
  o.open = open;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(RefusalCase{"Full", Sized(2), 2, JoinError::Full},
                      RefusalCase{"Closed", Sized(5, false), 1, JoinError::Closed},
                      RefusalCase{"Missing", Sized(5), 0, JoinError::NotFound}),
    [](const auto& info) { return info.param.name; });

TEST_F(RoomServerTest, ServerCapsTheRoomSize) {
  // The room is still created, with 20 places in place of the 200 asked for.
  TestPeer& a = AddPlayerInRoom("A", "r", Sized(200));
  EXPECT_EQ(a.client->CurrentRoom()->options.maxPlayers, 20);
}

TEST_F(RoomServerTest, CreatingAnExistingRoomFails) {
  AddPlayerInRoom("A", "taken");
  TestPeer& b = AddPeer("B");
  b.client->CreateRoom("taken", {});
  Settle();
  EXPECT_EQ(b.lastJoinError, JoinError::AlreadyExists);
}

TEST_F(RoomServerTest, GeneratedRoomNamesAndLobbyList) {
  TestPeer& a = AddPeer("A");
  // An empty name leaves the choice to the server, so the test can just check that there is one.
  a.client->CreateRoom("", {});
  Settle();
  ASSERT_TRUE(a.client->InRoom());
  EXPECT_FALSE(a.client->CurrentRoom()->name.empty());
  AddPlayerInRoom("B", "secret", [] {
    RoomOptions o;
    o.visible = false;
    return o;
  }());
  TestPeer& c = AddPeer("C");
  RoomList seen;
  c.client->Events().roomList = [&](const RoomList& list) { seen = list; };
  c.client->RequestRoomList();
  c.client->RequestLobbyStats();
  Settle();
  // The list leaves out the invisible room, while the lobby figures include it: 3 players online,
  // counting C who is in no room, and 2 rooms.
  ASSERT_EQ(seen.rooms.size(), 1u);
  EXPECT_EQ(seen.rooms[0].name, a.client->CurrentRoom()->name);
  EXPECT_EQ(seen.rooms[0].players, 1);
  EXPECT_EQ(c.client->PlayersOnline(), 3u);
  EXPECT_EQ(c.client->RoomsOnline(), 2u);
}

TEST_F(RoomServerTest, PlayerListInJoinOrder) {
  AddPlayerInRoom("A", "r");
  AddPlayerInRoom("B", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  std::vector<std::string> names;
  for (const auto& p : c.client->PlayerList()) {
    names.push_back(std::to_string(p.actor) + ":" + p.nickname);
  }
  // Actor numbers start at 1 and follow the order of joining.
  EXPECT_THAT(names, ElementsAre("1:A", "2:B", "3:C"));
  EXPECT_EQ(c.client->LocalPlayer()->actor, 3);
}

// ---- properties ----

TEST_F(RoomServerTest, PropertiesWithExpectedValues) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  a.client->SetRoomProperties({{"Match_MapName", Value("Hills")}, {"round", Value(1)}});
  Settle();
  EXPECT_TRUE(b.Saw("property Match_MapName=\"Hills\" by 1"));
  EXPECT_EQ(b.client->CurrentRoom()->options.properties.at("round"), Value(1));

  // Two peers race to move the round on from 1; only the first wins.
  a.client->SetRoomProperties({{"round", Value(2)}}, {{"round", Value(1)}});
  b.client->SetRoomProperties({{"round", Value(3)}}, {{"round", Value(1)}});
  Settle();
  EXPECT_EQ(a.client->CurrentRoom()->options.properties.at("round"), Value(2));
  EXPECT_EQ(b.client->CurrentRoom()->options.properties.at("round"), Value(2));
  EXPECT_TRUE(b.Saw("properties refused"));

  // Expecting "absent", and removing with none.
  b.client->SetRoomProperties({{"lock", Value(true)}}, {{"lock", Value()}});
  Settle();
  EXPECT_TRUE(a.client->CurrentRoom()->options.properties.count("lock"));
  a.client->SetRoomProperties({{"lock", Value()}});
  Settle();
  EXPECT_FALSE(b.client->CurrentRoom()->options.properties.count("lock"));
}

TEST_F(RoomServerTest, TheMasterResizesTheRoomAndOthersAreRefused) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  ASSERT_EQ(a.client->CurrentRoom()->options.maxPlayers, 20);
  // Not the master: the whole update, ordinary keys included, is refused.
  b.client->SetRoomProperties({{kRoomMaxPlayersKey, Value(int32_t{2})}, {"x", Value(1)}});
  Settle();
  EXPECT_TRUE(b.Saw("properties refused"));
  EXPECT_EQ(a.client->CurrentRoom()->options.maxPlayers, 20);
  EXPECT_FALSE(a.client->CurrentRoom()->options.properties.count("x"));

  // The master sets the room to 2 places, just the number already taken by A and B, so C is then
  // told Full.
  ASSERT_TRUE(a.client->SetRoomOptions(uint8_t{2}));
  Settle();
  EXPECT_EQ(a.client->CurrentRoom()->options.maxPlayers, 2);
  EXPECT_EQ(b.client->CurrentRoom()->options.maxPlayers, 2);
  // The size arrives in the room's options and its reserved key does not appear among the ordinary
  // properties.
  EXPECT_FALSE(b.client->CurrentRoom()->options.properties.count(kRoomMaxPlayersKey));
  TestPeer& c = AddPeer("C");
  c.client->JoinRoom("r");
  // Count serves as the mark for no answer yet.
  ASSERT_TRUE(RunUntil([&] { return c.lastJoinError != JoinError::Count; }));
  EXPECT_EQ(c.lastJoinError, JoinError::Full);

  // Raises the size again while closing the room, so the next refusal can only be due to the
  // closing.
  a.client->SetRoomOptions(uint8_t{20}, false);
  Settle();
  // Back to the mark; otherwise the wait would end at once on the earlier Full.
  c.lastJoinError = JoinError::Count;
  c.client->JoinRoom("r");
  ASSERT_TRUE(RunUntil([&] { return c.lastJoinError != JoinError::Count; }));
  EXPECT_EQ(c.lastJoinError, JoinError::Closed);
}

TEST_F(RoomServerTest, BadRoomOptionsAreRefusedWithTheReason) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  std::string reason;
  // Takes the place of the recorder's callback, as the test needs the reason itself.
  a.client->Events().propertiesRefused = [&](const ValueMap&, const std::string& why) {
    reason = why;
  };
  // A is the master, so the role is not what is refused. The sizes 0 and 21 lie just outside the
  // range, "ten" and the number given for open have the wrong type, and the last key begins with #
  // but is not an option.
  const std::vector<std::pair<ValueMap, std::string>> cases = {
      {{{kRoomMaxPlayersKey, Value(int32_t{0})}}, "maximum players must be 1 to 20"},
      {{{kRoomMaxPlayersKey, Value(int32_t{21})}}, "maximum players must be 1 to 20"},
      {{{kRoomMaxPlayersKey, Value("ten")}}, "maximum players must be 1 to 20"},
      {{{kRoomOpenKey, Value(int32_t{1})}}, "#open must be true or false"},
      {{{"#colour", Value(true)}}, "unknown room option #colour"}};
  for (const auto& [changes, why] : cases) {
    // Without this, the text from the previous case could pass for an answer to this one.
    reason.clear();
    a.client->SetRoomProperties(changes);
    Settle();
    EXPECT_EQ(reason, why);
  }
  EXPECT_EQ(a.client->CurrentRoom()->options.maxPlayers, 20);
  EXPECT_TRUE(a.client->CurrentRoom()->options.open);
}

TEST_F(RoomServerTest, LateJoinerSeesCurrentProperties) {
  RoomOptions o;
  // One property comes from the room's creation and one from a later change; the joiner must get
  // both.
  o.properties = {{"includeBots", Value(true)}};
  TestPeer& a = AddPlayerInRoom("A", "r", o);
  a.client->SetRoomProperties({{"customMaps", Value("a,b")}});
  Settle();
  TestPeer& b = AddPlayerInRoom("B", "r");
  const auto& props = b.client->CurrentRoom()->options.properties;
  EXPECT_EQ(props.at("includeBots"), Value(true));
  EXPECT_EQ(props.at("customMaps"), Value("a,b"));
}

// ---- rejoin and lifetimes ----

TEST_F(RoomServerTest, RejoinWithinThePlayerTimeToLive) {
  RoomOptions o;
  o.playerTtlMs = 1000;
  o.keepObjects = true;
  AddPlayerInRoom("A", "r", o);
  TestPeer& b = AddPlayerInRoom("B", "r");
  // The first peer added. The fixture holds its peers by pointer, so adding B did not move it.
  TestPeer& a = *peers_[0];
  auto obj = b.client->Instantiate("Player", {}, {}, {});
  Settle();
  // The argument asks to keep the place, so A sees the player as inactive and not as gone.
  b.client->LeaveRoom(true);
  Settle();
  EXPECT_TRUE(a.Saw("player left B inactive"));
  EXPECT_FALSE(a.client->FindPlayer(2)->active);
  a.ClearLog();
  ASSERT_TRUE(b.client->RejoinRoom());
  Settle();
  ASSERT_TRUE(b.client->InRoom());
  // The same actor number and the ownership of the object show that B took up its old slot and did
  // not join as a new player.
  EXPECT_EQ(b.client->LocalActor(), 2);
  EXPECT_TRUE(a.Saw("entered B"));
  ASSERT_NE(b.client->FindObject(obj->objectId), nullptr);
  EXPECT_EQ(b.client->FindObject(obj->objectId)->owner, 2);

  // Past the time-to-live the slot is gone and the objects pass to the master.
  b.client->LeaveRoom(true);
  RunMs(1200);
  EXPECT_TRUE(a.Saw("player left B"));
  EXPECT_EQ(a.client->FindPlayer(2), nullptr);
  EXPECT_EQ(a.client->FindObject(obj->objectId)->owner, 1);
  EXPECT_TRUE(b.client->RejoinRoom());  // the client cannot know; the server refuses
  Settle();
  EXPECT_EQ(b.lastJoinError, JoinError::RejoinRefused);
  EXPECT_FALSE(b.client->InRoom());
}

TEST_F(RoomServerTest, RejoinNeedsTheSlotsToken) {
  RoomOptions o;
  o.playerTtlMs = 5000;
  AddPlayerInRoom("A", "r", o);
  TestPeer& b = AddPlayerInRoom("B", "r");
  b.client->LeaveRoom(true);
  TestPeer& thief = AddPeer("T");
  Settle();
  // Room and actor are right and B's slot is still being kept, for 5000 ms, so the wrong token is
  // what the refusal turns on.
  thief.transport->Send(1, Channel::Reliable, Encode(Rejoin{"r", 2, 12345}));
  Settle();
  EXPECT_EQ(thief.lastJoinError, JoinError::RejoinRefused);
}

TEST_F(RoomServerTest, EmptyRoomLivesForItsTimeToLive) {
  RoomOptions o;
  // Lets the room outlive its last player by half a second; "gone" keeps the default and serves as
  // the contrast.
  o.emptyRoomTtlMs = 500;
  o.properties = {{"k", Value(1)}};
  TestPeer& a = AddPlayerInRoom("A", "keep", o);
  AddPlayerInRoom("B", "gone");
  a.client->LeaveRoom();
  peers_[1]->client->LeaveRoom();
  RunMs(100);
  EXPECT_NE(server_->FindRoom("keep"), nullptr);
  EXPECT_EQ(server_->FindRoom("gone"), nullptr);
  // 700 ms have passed in all since the players left, more than the 500 allowed.
  RunMs(600);
  EXPECT_EQ(server_->FindRoom("keep"), nullptr);
}

// ---- streaming ----

TEST_F(RoomServerTest, StreamingReachesOthersOnlyFromTheOwner) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  auto obj = a.client->Instantiate("Player", {}, {}, {});
  Settle();
  // Counts how often the client asked for state, to compare with what arrived at B.
  int serialized = 0;
  a.client->Events().serialize = [&](std::vector<StreamEntry>& out) {
    ++serialized;
    out.push_back({obj->objectId, {1, 2, 3}});
  };
  b.client->Events().serialize = [&](std::vector<StreamEntry>& out) {
    out.push_back({obj->objectId, {9}});  // not B's object: filtered by the server
  };
  std::vector<std::string> atA, atB;
  a.client->Events().streamReceived = [&](int32_t s, const StreamEntry& e, const SceneTag&) {
    atA.push_back(std::to_string(s) + ":" + std::to_string(e.state.size()));
  };
  b.client->Events().streamReceived = [&](int32_t s, const StreamEntry& e, const SceneTag&) {
    atB.push_back(std::to_string(s) + ":" + std::to_string(e.state.size()));
  };
  RunMs(1000);
  // One more or less than ten is allowed, as it depends on where the second starts within the
  // interval.
  EXPECT_GE(serialized, 9);  // 10 per second by default
  EXPECT_LE(serialized, 11);
  // One entry for each time A was asked: none is lost on a link without loss and none arrives
  // twice.
  EXPECT_EQ(atB.size(), static_cast<size_t>(serialized));
  // Sender 1 and three bytes of state.
  EXPECT_EQ(atB.front(), "1:3");
  // A gets neither its own stream back nor B's entry for an object that B does not own.
  EXPECT_TRUE(atA.empty());
}

// ---- abuse ----

struct AbuseCase {
  const char* name;
  // Runs on the client of a peer already in the room with two others.
  std::function<void(TestPeer&)> misbehave;
  DisconnectCause cause;
};

class AbuseTest : public MemoryRoomFixture, public ::testing::WithParamInterface<AbuseCase> {
 protected:
  AbuseTest()
      : MemoryRoomFixture([] {
          RoomServerSettings s;
          // Small limits let each case exceed one of them by little: 300 calls against a burst of
          // 100, 9 properties against 8 and 17 buffered calls against 16.
          s.maxMessagesPerSecond = 50;
          s.maxMessageBurst = 100;
          s.maxPropertiesPerRoom = 8;
          s.maxBufferedCallsPerRoom = 16;
          // The storage limit covers calls and properties together: 3000 and 2000 characters would
          // each fit in 4096 bytes, but their sum does not.
          s.maxStoredBytesPerRoom = 4096;
          return s;
        }()) {}
};

TEST_P(AbuseTest, OffenderDroppedOthersGoOn) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& bad = AddPlayerInRoom("Bad", "r");
  TestPeer& c = AddPlayerInRoom("C", "r");
  engine::LogCapture logged(log_);
  GetParam().misbehave(bad);
  Settle();
  EXPECT_FALSE(bad.client->IsConnected());
  EXPECT_EQ(bad.lastCause, GetParam().cause);
  // The dropped peer must learn a reason in words besides the cause.
  EXPECT_FALSE(bad.lastDetail.empty());
  EXPECT_TRUE(logged.Contains(engine::LogLevel::Warning, "dropping peer"));
  EXPECT_TRUE(a.Saw("player left Bad"));
  a.ClearLog();
  c.ClearLog();
  // Goes through the server even for A's own copy, so both lists show that the relay still works
  // for the rest of the room.
  a.client->Rpc(1, "StillHere", RpcMode::AllViaServer, {});
  Settle();
  EXPECT_THAT(c.calls, ElementsAre("rpc StillHere 1 []"));
  EXPECT_THAT(a.calls, ElementsAre("rpc StillHere 1 []"));
}

// Writes bytes past the client, so a test can send what the client would not.
void SendRaw(TestPeer& p, std::vector<uint8_t> bytes, Channel ch = Channel::Reliable) {
  p.transport->Send(1, ch, bytes);
}

// The cases fall into groups: bytes that do not decode, well-formed messages that do not belong,
// such as one meant for clients or a second Hello, messages too large for their channel, and
// ordinary requests that exceed a limit in number or size.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbuseTest,
    ::testing::Values(
        AbuseCase{"Malformed",
                  [](TestPeer& p) {
                    SendRaw(p, {0xff, 1, 2});
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"Truncated",
                  [](TestPeer& p) {
                    auto b = Encode(SendRpc{1, "Go", RpcMode::All, {Value("long text")}, {}, {}});
                    b.resize(b.size() - 3);
                    SendRaw(p, b);
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"ServerMessage", [](TestPeer& p) { SendRaw(p, Encode(Left{})); },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"OversizedReliable",
                  [](TestPeer& p) {
                    SendRaw(p,
                            Encode(SendRpc{
                                1, "Go", RpcMode::All, {Value(std::string(70000, 'x'))}, {}, {}}));
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"OversizedUnreliable",
                  [](TestPeer& p) {
                    SendRaw(p, Encode(StreamData{{{1, std::vector<uint8_t>(1300)}}, {}}),
                            Channel::Unreliable);
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"Flooding",
                  [](TestPeer& p) {
                    for (int i = 0; i < 300; ++i) p.client->Rpc(1, "Spam", RpcMode::All, {});
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"TooManyProperties",
                  [](TestPeer& p) {
                    ValueMap m;
                    for (int i = 0; i < 9; ++i) m["k" + std::to_string(i)] = Value(i);
                    p.client->SetRoomProperties(m);
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"TooManyBufferedCalls",
                  [](TestPeer& p) {
                    for (int i = 0; i < 17; ++i) p.client->Rpc(1, "B", RpcMode::AllBuffered, {});
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"RoomStorage",
                  [](TestPeer& p) {
                    p.client->Rpc(1, "Big", RpcMode::AllBuffered, {Value(std::string(3000, 'x'))});
                    p.client->SetRoomProperties({{"big", Value(std::string(2000, 'y'))}});
                  },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"SecondHello", [](TestPeer& p) { SendRaw(p, Encode(Hello{})); },
                  DisconnectCause::ProtocolAbuse},
        AbuseCase{"LongSceneName",
                  [](TestPeer& p) {
                    p.client->SetScene({std::string(129, 's'), 1});
                    p.client->Rpc(1, "Go", RpcMode::All, {});
                  },
                  DisconnectCause::ProtocolAbuse}),
    [](const auto& info) { return info.param.name; });

TEST_F(RoomServerTest, VersionMismatchIsRefusedWithItsCause) {
  TestPeer& p = AddPeer("old", false);
  // The transport stays, so the test can connect with a Hello of its own and must poll for the
  // answer itself.
  p.client.reset();  // speak to the server by hand
  p.transport->Connect("rooms");
  Settle();
  Hello hello;
  hello.protocolVersion = kProtocolVersion + 1;
  p.transport->Send(1, Channel::Reliable, Encode(hello));
  DisconnectCause cause = DisconnectCause::Count;
  TransportEvent ev;
  // At most 50 steps, ended early by the disconnect; if none comes, Count remains and the check
  // below fails.
  for (int i = 0; i < 50 && cause == DisconnectCause::Count; ++i) {
    Step();
    while (p.transport->Poll(ev)) {
      if (ev.type == TransportEvent::Type::Disconnected) cause = ev.cause;
    }
  }
  EXPECT_EQ(cause, DisconnectCause::VersionMismatch);
}

class AppVersionTest : public MemoryRoomFixture {
 protected:
  AppVersionTest()
      : MemoryRoomFixture([] {
          RoomServerSettings s;
          s.appVersion = "2.0";
          return s;
        }()) {}
};

TEST_F(AppVersionTest, ClientOfAnotherAppVersionIsToldWhy) {
  TestPeer& p = AddPeer("old");  // the fixture's clients say "test"
  EXPECT_FALSE(p.client->IsConnected());
  EXPECT_EQ(p.lastCause, DisconnectCause::VersionMismatch);
  // The text names the version the server wants, so the player can be told what to update to.
  EXPECT_NE(p.lastDetail.find("2.0"), std::string::npos);
}

class FullServerTest : public MemoryRoomFixture {
 protected:
  FullServerTest()
      : MemoryRoomFixture([] {
          RoomServerSettings s;
          s.maxPeers = 2;
          return s;
        }()) {}
};

// Two places are taken by A and B. The third connection is turned away with a cause of its own,
// and C learns it through the usual disconnect callback.
TEST_F(FullServerTest, PeersBeyondTheMaximumAreRefused) {
  AddPeer("A");
  AddPeer("B");
  TestPeer& c = AddPeer("C");
  EXPECT_FALSE(c.client->IsConnected());
  EXPECT_EQ(c.lastCause, DisconnectCause::ServerFull);
}

TEST_F(RoomServerTest, ShutdownTellsEveryone) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  // B is in no room, so the notice has to go to connections and not just to room members.
  TestPeer& b = AddPeer("B");
  server_->Shutdown();
  Settle();
  for (auto* p : {&a, &b}) {
    EXPECT_FALSE(p->client->IsConnected());
    EXPECT_EQ(p->lastCause, DisconnectCause::ShutDown);
  }
}

TEST_F(RoomServerTest, PeerThatVanishesLeavesTheRoom) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  AddPlayerInRoom("B", "r");
  // No LeaveRoom or Disconnect is called. The client goes before the transport it was built on,
  // and the emptied entry is then taken out of the list, so that the fixture does not go on using
  // it. B was added last, which is why pop_back removes the right one.
  peers_[1]->client.reset();
  peers_[1]->transport.reset();
  peers_.pop_back();
  Settle();
  EXPECT_TRUE(a.Saw("player left B"));
}

}  // namespace
}  // namespace net::testing

namespace net::testing {
namespace {

// Mutated versions of valid client messages, thrown at the server from one peer (reconnected
// each time it is dropped) while two honest players keep talking. The server must neither crash
// nor lose the honest room.
TEST_F(RoomServerTest, SurvivesMutatedMessages) {
  TestPeer& a = AddPlayerInRoom("A", "r");
  TestPeer& b = AddPlayerInRoom("B", "r");
  // One valid encoding for each kind of request, so that small edits often still decode in part
  // and reach deeper than random bytes would.
  std::vector<std::vector<uint8_t>> seeds = {
      Encode(CreateRoom{"x", {}}),
      Encode(JoinRoom{"r"}),
      Encode(JoinRandom{{{"k", Value(1)}}, 0}),
      Encode(SetProperties{{{"k", Value(std::vector<std::string>{"a", "b"})}}, {}}),
      Encode(SetMaster{1}),
      Encode(SendRpc{5,
                     "Go",
                     RpcMode::AllBufferedViaServer,
                     {Value(ValueMap{{"m", Value(1)}})},
                     "slot",
                     {"Map", 2}}),
      Encode(net::Instantiate{
          3 * kObjectIdsPerActor + 1, "P", {1, 2, 3}, {}, {Value(2.5)}, {"Map", 2}}),
      Encode(net::Destroy{1000001}),
      Encode(StreamData{{{1000001, {1, 2, 3}}}, {"Map", 2}}),
      Encode(LeaveRoom{true}),
      Encode(Rejoin{"r", 2, 99}),
  };
  // A fixed seed gives the same edits on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  TestPeer* attacker = &AddPeer("X");
  for (int i = 0; i < 3000; ++i) {
    // A fresh endpoint each time, so its one connection is peer 1 of its transport.
    if (!attacker->client->IsConnected()) attacker = &AddPeer("X" + std::to_string(i));
    std::vector<uint8_t> bytes = seeds[random() % seeds.size()];
    int edits = 1 + random() % 3;
    // Stops when a cut has left no bytes, since the next position would be taken modulo zero.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      size_t at = random() % bytes.size();
      // Overwrites a byte, cuts the message off at the position, or inserts a byte there.
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1:
          bytes.resize(at);
          break;
        case 2:
          bytes.insert(bytes.begin() + at, static_cast<uint8_t>(random()));
          break;
      }
    }
    // About one message in four goes over the unreliable channel.
    attacker->transport->Send(1, random() % 4 ? Channel::Reliable : Channel::Unreliable, bytes);
    Step();
  }
  Settle();
  // Guards the test itself: if few messages were refused, the edits would hardly be testing
  // anything.
  EXPECT_GT(server_->GetStats().kicked, 1000u) << "most mutations are refused";
  // Both players must have stayed in the room throughout; the call after it shows that the room
  // also still relays.
  ASSERT_TRUE(a.client->InRoom());
  ASSERT_TRUE(b.client->InRoom());
  a.ClearLog();
  b.ClearLog();
  a.client->Rpc(1, "StillHere", RpcMode::AllViaServer, {});
  Settle();
  EXPECT_TRUE(b.Saw("rpc StillHere 1 []"));
}

}  // namespace
}  // namespace net::testing
