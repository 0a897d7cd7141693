/*
 * Checks that a character spawned by peer 0 obeys its owner alone while the copies on the other
 * two peers follow over the network. A test connects the peers, joins them to one room and only
 * then calls Spawn, whose result is indexed by peer number. Keys are pressed per peer, and ticking
 * the harness carries the effects from the owner to the copies, so the checks on the copies leave
 * room for delay.
 */
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "game/GameComponents.h"
#include "game/player/InputManager.h"
#include "game/player/NetworkPlayerController.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/game/player/CharacterRoom.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {
namespace {

using engine::Key;
using engine::Vec3;
using testing_support::RoomHarness;

constexpr int kPeers = 3;

RoomHarness::Options CourseOptions() {
  return game::testing::CharacterRoomOptions(kPeers, 40'000);
}

class PlayerNetworkTest : public ::testing::Test {
 protected:
  PlayerNetworkTest() : h_(CourseOptions()) {}

  // Peer 0 spawns its character; returns it on every peer, in peer order.
  std::array<PlayerMovement*, kPeers> Spawn() {
    // Entries start as null, so an early return below is caught by the null checks with which each
    // test follows Spawn.
    std::array<PlayerMovement*, kPeers> copies{};
    engine::GameObject* own = nullptr;
    h_.peers().With(0, [&](engine::App& app) {
      own = app.Service<net::NetworkService>()->Instantiate("Player", Vec3(0, 0.9f, 0),
                                                            engine::QuatIdentity());
      if (!own) return;
      copies[0] = own->GetComponent<PlayerMovement>();
      // Only the owner's copy is given an orientation; the others are found later and left as they
      // arrived.
      copies[0]->orientation.Set(app.Find("CameraRig"));
    });
    if (!own) return copies;
    // Each peer has its own object for the character, so the view id, not a pointer, is what the
    // other peers are searched for.
    int32_t id = own->GetComponent<net::NetworkView>()->ViewId();
    bool everywhere = h_.RunUntil(
        [&] {
          for (int i = 1; i < kPeers; ++i) {
            if (!h_.network(i).FindView(id)) return false;
          }
          return true;
        },
        100);
    if (!everywhere) return copies;
    for (int i = 1; i < kPeers; ++i) {
      copies[i] = h_.network(i).FindView(id)->gameObject().GetComponent<PlayerMovement>();
    }
    return copies;
  }

  engine::ScriptedInput& Keys(int peer) { return engine::Input::Of(h_.app(peer)).Scripted(); }

  RoomHarness h_;
};

TEST_F(PlayerNetworkTest, ACharacterDrivenOnItsOwnerMovesOnTheOtherPeers) {
  ASSERT_TRUE(h_.ConnectAll());
  ASSERT_TRUE(h_.JoinAll("course"));
  auto copies = Spawn();
  for (auto* copy : copies) ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copies[0]->IsMine());
  EXPECT_FALSE(copies[1]->IsMine());
  EXPECT_FALSE(copies[2]->IsMine());

  // Only the owner's keys count: the others press backwards and are not listened to.
  Keys(0).PressKey(Key::W);
  Keys(1).PressKey(Key::S);
  Keys(2).PressKey(Key::S);
  h_.Tick(100);
  // With the owner at z = 12, a copy passes from just above 10 up to 14. The wide margin allows
  // for a copy trailing a running owner; the 0.3 check comes after the key is released and the
  // character has stopped.
  float ownerZ = copies[0]->transform().position().z;
  EXPECT_GT(ownerZ, 10.0f);
  for (int i = 1; i < kPeers; ++i) {
    float z = copies[i]->transform().position().z;
    EXPECT_GT(z, 10.0f) << "peer " << i;
    EXPECT_NEAR(z, ownerZ, 2.0f) << "peer " << i;
  }
  Keys(0).ReleaseKey(Key::W);
  h_.Tick(75);
  for (int i = 1; i < kPeers; ++i) {
    EXPECT_NEAR(copies[i]->transform().position().z, copies[0]->transform().position().z, 0.3f)
        << "peer " << i << " settles where the owner stopped";
  }
}

TEST_F(PlayerNetworkTest, PunDiveIsSeenOnEveryPeerAndEndsOnLanding) {
  ASSERT_TRUE(h_.ConnectAll());
  ASSERT_TRUE(h_.JoinAll("course"));
  auto copies = Spawn();
  for (auto* copy : copies) ASSERT_NE(copy, nullptr);
  h_.Tick(30);
  h_.peers().With(0, [&](engine::App&) {
    // High up and at rest, the character is in a position where Space means a dive and not a jump.
    // The tick that follows lets the move take effect before the key is tapped.
    copies[0]->body()->SetPosition(Vec3(0, 6.0f, 0));
    copies[0]->body()->SetVelocity(Vec3(0.0f));
  });
  h_.Tick();
  Keys(0).TapKey(Key::Space);
  h_.Tick();
  ASSERT_TRUE(copies[0]->isDiving) << "the owner dives at once";
  EXPECT_TRUE(h_.RunUntil([&] { return copies[1]->isDiving && copies[2]->isDiving; }, 20));
  EXPECT_TRUE(h_.RunUntil(
      [&] { return !copies[0]->isDiving && !copies[1]->isDiving && !copies[2]->isDiving; }, 200))
      << "landing ends the dive everywhere";
  EXPECT_GT(copies[0]->transform().position().z, 2.0f);
}

TEST_F(PlayerNetworkTest, APunDiveFromAPeerThatDoesNotOwnTheCharacterIsIgnored) {
  ASSERT_TRUE(h_.ConnectAll());
  ASSERT_TRUE(h_.JoinAll("course"));
  auto copies = Spawn();
  for (auto* copy : copies) ASSERT_NE(copy, nullptr);
  // The call goes out through peer 1's own copy of the view. Twenty ticks is also the limit within
  // which a real dive must reach the copies in the test above. The sender's own copy is not
  // checked.
  h_.peers().With(
      1, [&](engine::App&) { copies[1]->view()->RPC("PunDive", net::RpcMode::AllViaServer); });
  h_.Tick(20);
  EXPECT_FALSE(copies[0]->isDiving);
  EXPECT_FALSE(copies[2]->isDiving);
}

}  // namespace
}  // namespace game::testing
