/*
 * Runs one lane scene on two networked peers and checks that their copies of bots and players
 * agree on where to head, when to jump and who drives. Peer 0 creates the room and acts as its
 * master; peer 1 joins it. A character is spawned by one peer through the network service, and the
 * tests hold the copies in an array indexed by peer. Bot setup is a local call, repeated on both
 * peers. Nothing moves or arrives until the harness ticks, so the checks follow a bounded wait or
 * a fixed number of ticks.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "game/GameComponents.h"
#include "game/player/BotCheckPoint.h"
#include "game/player/BotController.h"
#include "game/player/InputManager.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {
namespace {

using engine::Vec3;
using testing_support::RoomHarness;

constexpr int kPeers = 2;
// Centre of the direction point's trigger, which is 4 deep and so covers z = 8 to 12.
constexpr float kTurnZ = 10.0f;
// Near face of the wall. The box is 1 thick, so its centre goes half a unit further, at 40.5.
constexpr float kWallZ = 40.0f;

// The components value must be an array even with a single entry, because Lane appends more
// components to the box it gets back.
nlohmann::json Box(const std::string& name, Vec3 centre, Vec3 size, bool trigger = false) {
  return {{"name", name},
          {"position", {centre.x, centre.y, centre.z}},
          {"components",
           {{{"type", "BoxCollider"},
             {"fields", {{"size", {size.x, size.y, size.z}}, {"isTrigger", trigger}}}}}}};
}

nlohmann::json Point(const std::string& name, Vec3 at) {
  return {{"name", name}, {"position", {at.x, at.y, at.z}}};
}

// A straight lane: the first direction point far ahead, a direction point across the lane at
// z = 10 with `nextPoints` of Next0, Next1, Next2, and a wall 3 high at z = 40.
nlohmann::json Lane(int nextPoints) {
  nlohmann::json objects = nlohmann::json::array();
  objects.push_back(Box("Ground", Vec3(0, -0.5f, 50), Vec3(60, 1, 200)));
  objects.push_back(Box("Wall", Vec3(0, 1.5f, kWallZ + 0.5f), Vec3(60, 3, 1)));
  nlohmann::json first = Point("FirstPoint", Vec3(0, 0, 100));
  // The only object in the lane with this tag; the tests expect a fresh bot to have it as its
  // target.
  first["tag"] = "BotDirPoint";
  objects.push_back(first);
  const std::array<Vec3, 3> next = {Vec3(10, 0, 100), Vec3(-10, 0, 100), Vec3(0, 0, 150)};
  // Made an array explicitly, so that a lane with no next points writes an empty list and not
  // null.
  nlohmann::json paths = nlohmann::json::array();
  // The three points exist in every lane; `nextPoints` only limits how many the direction point
  // lists.
  for (int i = 0; i < 3; ++i) {
    objects.push_back(Point("Next" + std::to_string(i), next[static_cast<size_t>(i)]));
    if (i < nextPoints) paths.push_back("Next" + std::to_string(i));
  }
  // As wide as the ground, so a character running down the lane cannot pass beside it.
  nlohmann::json turn = Box("Turn", Vec3(0, 1.5f, kTurnZ), Vec3(60, 3, 4), true);
  // Both peers build the scene for themselves, so the fixed id is what makes their two views the
  // same one on the network.
  turn["components"].push_back({{"type", "NetworkView"}, {"fields", {{"viewId", 13}}}});
  turn["components"].push_back({{"type", "BotCheckPoint"}, {"fields", {{"nextDirPoints", paths}}}});
  objects.push_back(turn);
  objects.push_back({{"name", "CameraRig"}});
  return {{"objects", objects}};
}

RoomHarness::Options LaneOptions(int nextPoints) {
  auto registry = game::MakeGameRegistry();
  RoomHarness::Options options;
  options.peers.peers = kPeers;
  options.peers.registry = registry;
  options.link.latencyMicros = 30'000;
  // Takes `nextPoints` by value, because the callback is stored in the options and runs after this
  // function has returned.
  options.peers.setUp = [nextPoints](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    engine::InstallAnimation(app);
    engine::AppScope scope(app);
    app.Service<engine::Physics>()->SetGravity(Vec3(0, -20, 0));
    app.scenes().AddSceneDocument("Lane", Lane(nextPoints));
    app.scenes().LoadSceneImmediately("Lane");
    app.CreateObject("Input").AddComponent<InputManager>();
  };
  return options;
}

class BotLaneTest : public ::testing::Test {
 protected:
  // With a single next point the draw has one possible outcome, so the plain tests can name Next0.
  explicit BotLaneTest(int nextPoints = 1) : h_(LaneOptions(nextPoints)) {}

  void SetUp() override {
    ASSERT_TRUE(h_.ConnectAll());
    net::RoomOptions room;
    room.maxPlayers = 20;
    room.keepObjects = true;
    h_.client(0).CreateRoom("lane", room);
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(0).InRoom(); }, 200));
    h_.client(1).JoinRoom("lane");
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(1).InRoom(); }, 200));
  }

  // Peer `owner` spawns a character; returns its copy on every peer, in peer order.
  std::array<PlayerMovement*, kPeers> Spawn(int owner, Vec3 at) {
    // Entries stay null where the spawn failed or the copy did not arrive in time, so callers
    // check every copy before using it.
    std::array<PlayerMovement*, kPeers> copies{};
    int32_t id = 0;
    h_.peers().With(owner, [&](engine::App& app) {
      auto* own =
          app.Service<net::NetworkService>()->Instantiate("Player", at, engine::QuatIdentity());
      if (own) id = own->GetComponent<net::NetworkView>()->ViewId();
    });
    if (!id) return copies;
    // The spawn has to cross the delayed link. The result of the wait is not checked here: a peer
    // still without the view keeps its null entry.
    h_.RunUntil(
        [&] {
          for (int i = 0; i < kPeers; ++i) {
            if (!h_.network(i).FindView(id)) return false;
          }
          return true;
        },
        100);
    for (int i = 0; i < kPeers; ++i) {
      if (auto* view = h_.network(i).FindView(id)) {
        // The camera rig is looked up in the copy's own app, since the peers share no objects.
        copies[i] = view->gameObject().GetComponent<PlayerMovement>();
        h_.peers().With(
            i, [&](engine::App& app) { copies[i]->orientation.Set(app.Find("CameraRig")); });
      }
    }
    return copies;
  }

  // What the bot-naming call does on every peer.
  std::array<PlayerMovement*, kPeers> SpawnBot(Vec3 at) {
    auto copies = Spawn(0, at);
    for (int i = 0; i < kPeers; ++i) {
      if (!copies[i]) continue;
      h_.peers().With(i, [&](engine::App&) { BotController::SetUpBot(*copies[i], true); });
    }
    return copies;
  }

  // Compares by name because each peer has its own object for the same point, so pointers would
  // differ. No target gives an empty string.
  static std::string TargetOf(const PlayerMovement* movement) {
    auto* target = movement->targetDirection.Get();
    return target ? target->name() : "";
  }

  RoomHarness h_;
};

class BotDirPointTest : public BotLaneTest, public ::testing::WithParamInterface<int> {
 protected:
  BotDirPointTest() : BotLaneTest(GetParam()) {}
};

TEST_P(BotDirPointTest, EveryPeerTakesTheMastersDrawOrKeepsTheTargetWhenThereIsNone) {
  int n = GetParam();
  auto bot = SpawnBot(Vec3(0, 0.9f, 0));
  for (auto* copy : bot) ASSERT_NE(copy, nullptr);
  ASSERT_EQ(TargetOf(bot[0]), "FirstPoint");
  // Past z = 14 the bot's centre is 2 beyond the trigger's far edge.
  ASSERT_TRUE(h_.RunUntil([&] { return bot[0]->transform().position().z > kTurnZ + 4; }, 200));
  h_.Tick(20);  // the call reaches the other peer
  std::string target = TargetOf(bot[0]);
  // With three next points, separate draws on the two peers would agree only about one time in
  // three.
  EXPECT_EQ(TargetOf(bot[1]), target) << "the same target everywhere";
  if (n == 0) {
    EXPECT_EQ(target, "FirstPoint");
  } else if (n == 1) {
    EXPECT_EQ(target, "Next0");
  } else {
    EXPECT_TRUE(target == "Next0" || target == "Next1" || target == "Next2") << target;
  }
}

INSTANTIATE_TEST_SUITE_P(NextPoints, BotDirPointTest, ::testing::Values(0, 1, 3));

TEST_F(BotLaneTest, APlayerInADirectionPointGetsTheTargetAndIsNotDrivenByIt) {
  auto player = Spawn(1, Vec3(0, 0.9f, kTurnZ));
  for (auto* copy : player) ASSERT_NE(copy, nullptr);
  ASSERT_FALSE(player[1]->isBot);
  EXPECT_TRUE(h_.RunUntil(
      [&] { return TargetOf(player[0]) == "Next0" && TargetOf(player[1]) == "Next0"; }, 100));
  // Next0 lies at x = 10, z = 100, so a character driven towards it would leave the 0.2 tolerance
  // on both axes.
  h_.Tick(50);
  Vec3 at = player[1]->transform().position();
  EXPECT_NEAR(at.x, 0.0f, 0.2f) << "no input: it stays";
  EXPECT_NEAR(at.z, kTurnZ, 0.2f);
}

TEST_F(BotLaneTest, ADirectionPointFromAPeerThatIsNotTheMasterIsIgnored) {
  // Starts 28 short of the trigger's near edge, so that within the 20 ticks a new target could
  // come only from the call made below.
  auto bot = SpawnBot(Vec3(0, 0.9f, -20));
  for (auto* copy : bot) ASSERT_NE(copy, nullptr);
  int32_t botId = bot[1]->view()->ViewId();
  h_.peers().With(1, [&](engine::App& app) {
    auto* turn = app.Find("Turn")->GetComponent<net::NetworkView>();
    turn->RPC("SetDirPoint", net::RpcMode::All, 0, botId);
  });
  h_.Tick(20);
  EXPECT_EQ(TargetOf(bot[0]), "FirstPoint");
  EXPECT_EQ(TargetOf(bot[1]), "FirstPoint");
}

TEST_F(BotLaneTest, OnlyTheMastersCopyOfABotJumps) {
  // Starts beyond the trigger, which ends at z = 12, and so runs straight at the wall.
  auto bot = SpawnBot(Vec3(0, 0.9f, kTurnZ + 5));
  for (auto* copy : bot) ASSERT_NE(copy, nullptr);
  BotController* remote = bot[1]->GetComponent<BotController>();
  ASSERT_NE(remote, nullptr);
  // Latched over both loops, since the flag can clear again between ticks and this copy trails the
  // master's. Without a sighting, the missing jump would prove nothing.
  bool remoteSawTheWall = false;
  ASSERT_TRUE(h_.RunUntil(
      [&] {
        remoteSawTheWall = remoteSawTheWall || remote->frontBlocked;
        return bot[0]->lastJumpTime() > 0.0f;
      },
      200))
      << "the master's copy jumps at the wall";
  // The other copy arrives a little later, as the stream carries it.
  for (int i = 0; i < 50; ++i) {
    h_.Tick();
    remoteSawTheWall = remoteSawTheWall || remote->frontBlocked;
  }
  EXPECT_TRUE(remoteSawTheWall) << "the other copy looks ahead too";
  EXPECT_EQ(bot[1]->lastJumpTime(), 0.0f) << "but never jumps";
}

TEST_F(BotLaneTest, ADepartedPlayersCharacterRunsOnAsABotOnTheMaster) {
  auto character = Spawn(1, Vec3(0, 0.9f, -20));
  for (auto* copy : character) ASSERT_NE(copy, nullptr);
  std::string owner = h_.client(1).Nickname();
  for (auto* copy : character) copy->prevName = owner;
  h_.Tick(20);
  // Shows that the later change to a bot comes from the departure and not from the spawn or the
  // name set above.
  EXPECT_FALSE(character[0]->isBot) << "its owner is still here";
  float z = character[0]->transform().position().z;
  h_.peers().With(1, [&](engine::App&) { h_.client(1).LeaveRoom(); });
  ASSERT_TRUE(h_.RunUntil([&] { return character[0]->isBot; }, 200));
  EXPECT_TRUE(character[0]->IsMine()) << "the master runs it now";
  auto* driver = character[0]->GetComponent<BotController>();
  ASSERT_NE(driver, nullptr);
  // Read as soon as the takeover shows, before the character has run to the trigger at z = 8,
  // where its target would become Next0.
  EXPECT_EQ(TargetOf(character[0]), "FirstPoint");
  h_.Tick(100);
  EXPECT_GT(character[0]->transform().position().z, z + 10.0f) << "and it runs";
}

}  // namespace
}  // namespace game::testing
