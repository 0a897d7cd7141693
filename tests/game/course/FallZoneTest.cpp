/*
 * Runs two networked peers on a small course and checks where a character ends up after touching
 * the fall zone, both on the peer that owns it and on the other peer's copy. FallOptions gives
 * each peer an App with physics and the course document; SetUp connects the peers, joins them to
 * one room and then loads the course. A test spawns a character, moves it with Place on its owner,
 * ticks the harness so that triggers and network messages take effect, and compares positions.
 * Work on one peer's App goes through peers().With.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "game/GameComponents.h"
#include "game/course/CheckPointTrigger.h"
#include "game/course/CourseComponents.h"
#include "game/course/PipeTravel.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {
namespace {

using engine::Vec3;
using nlohmann::json;
using testing_support::RoomHarness;

// Must match the viewId of the FallZone object in Course(), by which the last test finds it.
constexpr int32_t kFallZoneId = 20;
const Vec3 kSpawn(0, 0.9f, 0);
const Vec3 kCheckPoint(20, 1, 0);
// The marker is a child of the checkpoint, so its offset (0, 0, 3) is added to (20, 1, 0).
const Vec3 kCheckPointMarker(20, 1, 3);
const Vec3 kBotTarget(-10, 1, 5);
// The centre of the fall zone, whose box is 10 high and so spans y -35 to -25.
const Vec3 kInFallZone(0, -30, 0);

// Flat ground, a checkpoint volume with a marker for bots, a fall zone well below the ground and
// a bot target.
json Course() {
  // The ground box is 1 high around y -0.5, which puts its top at y 0.
  return json::parse(R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [400, 1, 400]}}]},
    {"name": "CheckPoint", "position": [20, 1, 0],
     "components": [
       {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [4, 4, 4]}},
       {"type": "CheckPoint", "fields": {"checkPointPos": "CheckPoint/Marker"}}],
     "children": [{"name": "Marker", "position": [0, 0, 3]}]},
    {"name": "FallZone", "position": [0, -30, 0],
     "components": [
       {"type": "NetworkView", "fields": {"viewId": 20}},
       {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [400, 10, 400]}},
       {"type": "CheckPointTrigger"}]},
    {"name": "BotTarget", "position": [-10, 1, 5]},
    {"name": "CameraRig"}
  ]})");
}

RoomHarness::Options FallOptions() {
  auto registry = game::MakeGameRegistry();
  RoomHarness::Options options;
  options.peers.peers = 2;
  options.peers.registry = registry;
  // 20 ms on the link, so a change made by the owner shows on the other peer only after some
  // ticks.
  options.link.latencyMicros = 20'000;
  options.peers.setUp = [](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    engine::InstallAnimation(app);
    engine::Input::Of(app);
    app.scenes().AddSceneDocument("Course", Course());
    engine::AppScope scope(app);
    app.Service<engine::Physics>()->SetGravity(Vec3(0, -20, 0));
  };
  return options;
}

float Distance(Vec3 a, Vec3 b) {
  return glm::length(a - b);
}

class FallZoneTest : public ::testing::Test {
 protected:
  FallZoneTest() : h_(FallOptions()) {}

  void SetUp() override {
    ASSERT_TRUE(h_.ConnectAll());
    ASSERT_TRUE(h_.JoinAll("fall"));
    // Loaded after all peers have joined, on each of them, so that the fall zone's view exists
    // everywhere under the same id.
    for (size_t i = 0; i < h_.size(); ++i) {
      h_.peers().With(i, [](engine::App& app) { app.scenes().LoadSceneImmediately("Course"); });
    }
    h_.Tick(5);
  }

  // A character owned by `peer` (a bot when asked), present on every peer.
  PlayerMovement* Spawn(size_t peer, bool bot) {
    engine::GameObject* own = nullptr;
    h_.peers().With(peer, [&](engine::App& app) {
      own =
          app.Service<net::NetworkService>()->Instantiate("Player", kSpawn, engine::QuatIdentity());
      if (!own) return;
      auto* movement = own->GetComponent<PlayerMovement>();
      movement->orientation.Set(app.Find("CameraRig"));
      movement->isBot = bot;
      // Standing still, so where the fall zone put it is where it stays.
      movement->canMove = false;
      if (bot) movement->targetDirection.Set(app.Find("BotTarget"));
    });
    // Null comes back when the character could not be created, and also when some peer has not got
    // its copy within 100 ticks.
    if (!own) return nullptr;
    int32_t id = own->GetComponent<net::NetworkView>()->ViewId();
    bool everywhere = h_.RunUntil(
        [&] {
          for (size_t i = 0; i < h_.size(); ++i) {
            // A character has the same view id on all peers, which is how its copies are matched.
            if (!h_.network(i).FindView(id)) return false;
          }
          return true;
        },
        100);
    return everywhere ? own->GetComponent<PlayerMovement>() : nullptr;
  }

  PlayerMovement& Copy(size_t peer, const PlayerMovement& character) {
    // The view is not checked, so call this only for a character Spawn has returned: Spawn has
    // then waited until each peer knows the id.
    int32_t id = character.view()->ViewId();
    return *h_.network(peer).FindView(id)->gameObject().GetComponent<PlayerMovement>();
  }

  // The owner puts its character somewhere, as a push or a fall would.
  void Place(size_t owner, PlayerMovement& character, Vec3 position) {
    h_.peers().With(owner, [&](engine::App&) {
      // Body and transform are set together so that physics and the object agree on where the
      // character is.
      character.body()->SetPosition(position);
      character.transform().SetPosition(position);
      character.body()->SetVelocity(Vec3(0, -5, 0));
    });
  }

  RoomHarness h_;
};

struct FallCase {
  const char* name;
  bool bot;
  bool checkPointFirst;
  Vec3 expected;
};

class FallZoneReturnTest : public FallZoneTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(FallZoneReturnTest, TheOwnerReturnsTheCharacterAndEveryPeerSeesIt) {
  const FallCase& c = GetParam();
  // Bots belong to the master client (peer 0); the player's character to peer 1.
  size_t owner = c.bot ? 0 : 1;
  PlayerMovement* character = Spawn(owner, c.bot);
  ASSERT_NE(character, nullptr);
  h_.Tick(10);
  if (c.checkPointFirst) {
    Place(owner, *character, kCheckPoint);
    // A few ticks let the checkpoint's trigger notice the character before it is moved on.
    h_.Tick(3);
  }
  Place(owner, *character, kInFallZone);
  h_.Tick(3);
  // Checked on the owner after 3 ticks, before the link has had much time: the owner does the
  // return itself.
  EXPECT_LT(Distance(character->transform().position(), c.expected), 0.5f)
      << "owner at y " << character->transform().position().y;
  // Gives the other peer's copy time to catch up with the owner.
  h_.Tick(30);
  for (size_t i = 0; i < h_.size(); ++i) {
    Vec3 seen = Copy(i, *character).transform().position();
    EXPECT_GT(seen.y, -5.0f) << "peer " << i;
    // Height is left out on both sides, since a character returned above the ground may sink onto
    // it. The check before this one makes sure it is not still down in the zone.
    EXPECT_LT(Distance(Vec3(seen.x, 0, seen.z), Vec3(c.expected.x, 0, c.expected.z)), 1.0f)
        << "peer " << i;
  }
}

// All four pairings of player or bot with or without a checkpoint. A player goes back to its
// checkpoint or its spawn point, a bot to the checkpoint's marker or its current target.
INSTANTIATE_TEST_SUITE_P(
    Characters, FallZoneReturnTest,
    ::testing::Values(FallCase{"PlayerToItsCheckPoint", false, true, kCheckPoint},
                      FallCase{"BotToTheCheckPointMarker", true, true, kCheckPointMarker},
                      FallCase{"PlayerBeforeAnyCheckPointToItsSpawn", false, false, kSpawn},
                      FallCase{"BotBeforeAnyCheckPointToItsTarget", true, false, kBotTarget}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FallZoneTest, ACharacterInAPipeStaysWhereItIs) {
  PlayerMovement* character = Spawn(1, false);
  ASSERT_NE(character, nullptr);
  // The component's presence alone must hold the fall zone off; without it the same move ends in a
  // return to the spawn point.
  h_.peers().With(1, [&](engine::App&) { character->gameObject().AddComponent<PipeTravel>(); });
  Place(1, *character, kInFallZone);
  h_.Tick(3);
  EXPECT_LT(character->transform().position().y, -20.0f);
}

TEST_F(FallZoneTest, ATeleportFromAPeerThatDoesNotOwnTheCharacterChangesNothing) {
  PlayerMovement* character = Spawn(1, false);
  ASSERT_NE(character, nullptr);
  h_.peers().With(1, [&](engine::App&) {
    // About 42 units from the spawn point, so a teleport that did take effect would be far outside
    // the tolerance.
    character->body()->SetPosition(Vec3(30, 0.9f, 30));
    character->transform().SetPosition(Vec3(30, 0.9f, 30));
  });
  h_.Tick(5);
  // Peer 0 (the master client) asks every peer to move peer 1's character.
  h_.peers().With(0, [&](engine::App&) {
    // The call goes to all peers, so it does reach the owner; the character must stay put because
    // of who sent it.
    h_.network(0)
        .FindView(kFallZoneId)
        ->RPC("TeleportPlayer", net::RpcMode::All, character->view()->ViewId());
  });
  h_.Tick(10);
  EXPECT_LT(Distance(character->transform().position(), Vec3(30, 0.9f, 30)), 0.5f);
}

}  // namespace
}  // namespace game::testing
