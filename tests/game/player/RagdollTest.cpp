/*
 * Follows a networked character through being knocked limp, lying and getting up again, as seen by
 * the owner and by the other peers. A test joins some peers with JoinFirst, calls Spawn to create
 * the character on peer 0, causes or forges a knock-down, and lets Watch tick the room while
 * recording what each copy went through. The helpers find the character through the shared id_, so
 * Spawn has to come before them. The parameterised fixtures at the end reuse this for late
 * joiners, the side the body lies on, and moving obstacles.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "game/GameComponents.h"
#include "game/player/BotController.h"
#include "game/player/InputManager.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerRagdoll.h"
#include "game/player/RagdollActiver.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/game/player/CharacterRoom.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {
namespace {

using engine::Vec3;
using testing_support::RoomHarness;

constexpr int kPeers = 3;
constexpr const char* kRoom = "ragdoll";

RoomHarness::Options RagdollOptions() {
  return game::testing::CharacterRoomOptions(kPeers, 30'000);
}

// What one peer's copy of the character went through.
struct Seen {
  // Both flags stay set once raised, so a copy that fell and recovered during the watch ends with
  // both true.
  bool limp = false;
  bool gotUp = false;
  // Names of the get-up states in the order met, without immediate repeats.
  std::vector<std::string> getUpStates;
};

class RagdollTest : public ::testing::Test {
 protected:
  RagdollTest() : h_(RagdollOptions()) {}

  // Connects all the peers but brings only the first count into the room. Peer 0 creates it and
  // the rest join by name. With a count of 2, peer 2 stays outside, ready to join late.
  void JoinFirst(size_t count) {
    ASSERT_TRUE(h_.ConnectAll());
    net::RoomOptions options;
    options.maxPlayers = 20;
    h_.client(0).CreateRoom(kRoom, options);
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(0).InRoom(); }, 200));
    for (size_t i = 1; i < count; ++i) Join(i);
  }

  void Join(size_t peer) {
    h_.client(peer).JoinRoom(kRoom);
    ASSERT_TRUE(h_.RunUntil([&] { return h_.client(peer).InRoom(); }, 200));
  }

  // Peer 0 spawns a character and every joined peer has its copy.
  void Spawn(size_t joined) {
    h_.peers().With(0, [&](engine::App& app) {
      engine::GameObject* own = app.Service<net::NetworkService>()->Instantiate(
          "Player", Vec3(0, 0.9f, 0), engine::QuatIdentity());
      ASSERT_NE(own, nullptr);
      // From here on Present, Ragdoll, Movement and Watch all mean this character, on whichever
      // peer they are asked about.
      id_ = own->GetComponent<net::NetworkView>()->ViewId();
      own->GetComponent<PlayerMovement>()->orientation.Set(app.Find("CameraRig"));
    });
    ASSERT_TRUE(h_.RunUntil([&] { return Present(joined); }, 100));
    h_.Tick(20);  // landed and standing
  }

  // True once peers 0 to joined - 1 each have a view with the current id_.
  bool Present(size_t joined) {
    for (size_t i = 0; i < joined; ++i) {
      if (!h_.network(i).FindView(id_)) return false;
    }
    return true;
  }

  PlayerRagdoll& Ragdoll(size_t peer) {
    // Looks the copy up afresh on each call and dereferences without a check, so the peer must
    // already have the character, which Spawn waits for.
    return *h_.network(peer).FindView(id_)->gameObject().GetComponent<PlayerRagdoll>();
  }
  PlayerMovement& Movement(size_t peer) { return *Ragdoll(peer).movement; }

  // A hard hit on the owner: flung up and sideways, then limp.
  void KnockDown() {
    // Only the owner's copy is touched. The other peers have to learn of the fall through the
    // network, which is what Watch then shows.
    h_.peers().With(0, [&](engine::App&) {
      Ragdoll(0).rb->SetVelocity(Vec3(7, 8, 0));
      Ragdoll(0).ActiveRagdoll();
    });
  }

  // Ticks, noting on every joined peer whether the copy went limp and got up again.
  std::vector<Seen> Watch(size_t joined, int ticks) {
    // Each call starts with a blank record, so anything that happened before it is not counted.
    std::vector<Seen> seen(joined);
    for (int t = 0; t < ticks; ++t) {
      h_.Tick();
      for (size_t i = 0; i < joined; ++i) {
        // Losing control is taken as the sign of being limp.
        if (!Movement(i).canMove) seen[i].limp = true;
        auto* anim = Ragdoll(i).bodyRoot.Get()->GetComponent<engine::Animator>();
        std::string state = anim->currentState().name;
        // Requires an earlier limp tick, so a character that simply stands there never counts as
        // having got up. Both control and the end of the ragdoll are needed.
        if (seen[i].limp && Movement(i).canMove && !Ragdoll(i).ragdoll) seen[i].gotUp = true;
        // Matches names that begin with "GetUp_". A clip is sampled on many ticks, but it is added
        // only when it differs from the last entry: Back, Back, Front is stored as Back, Front.
        // The same clip seen again later adds nothing.
        if (state.rfind("GetUp_", 0) == 0 &&
            (seen[i].getUpStates.empty() || seen[i].getUpStates.back() != state)) {
          seen[i].getUpStates.push_back(state);
        }
      }
    }
    return seen;
  }

  // The character's buffered knock-down calls; the name tag's announcement is kept beside them.
  size_t BufferedFor(int32_t id) {
    size_t n = 0;
    for (const auto& call : h_.server().FindRoom(kRoom)->Buffered()) {
      if (call.event.objectId == id && call.event.operation != "SetPlayerName") ++n;
    }
    return n;
  }

  RoomHarness h_;
  int32_t id_ = 0;
};

TEST_F(RagdollTest, AHardHitKnocksTheCharacterDownAndItGetsUpOnEveryPeer) {
  JoinFirst(kPeers);
  Spawn(kPeers);
  KnockDown();
  h_.Tick(3);
  // Refers to the owner's own list, so the same limbs are checked first while limp and again after
  // getting up.
  auto& limbs = Ragdoll(0).rbParts;
  ASSERT_EQ(limbs.size(), 7u);
  // Limbs are kinematic while the character stands and must be handed over to the simulation for
  // the fall.
  for (auto* limb : limbs) EXPECT_FALSE(limb->isKinematic()) << limb->gameObject().name();
  EXPECT_FALSE(Ragdoll(0).mainCol->enabled());
  // Tumbling, the limbs hang together on their joints.
  h_.Tick(20);
  Vec3 pelvis = Ragdoll(0).bodyRoot.Get()->transform().Find("Hips")->position();
  for (auto* limb : limbs) {
    EXPECT_LT(glm::length(limb->transform().position() - pelvis), 1.0f)
        << limb->gameObject().name();
  }
  // Watching begins 23 ticks after the hit, so limp is set only if the copy is still down by then.
  // The 500 ticks leave ample time to come to rest and stand up.
  auto seen = Watch(kPeers, 10 * 50);
  for (size_t i = 0; i < kPeers; ++i) {
    EXPECT_TRUE(seen[i].limp) << "peer " << i;
    EXPECT_TRUE(seen[i].gotUp) << "peer " << i;
    EXPECT_FALSE(Ragdoll(i).ragdoll) << "peer " << i;
  }
  // The exact count is demanded of the owner only; the other peers just have to get up.
  EXPECT_EQ(seen[0].getUpStates.size(), 1u) << "the owner plays one get-up clip";
  for (auto* limb : limbs) EXPECT_TRUE(limb->isKinematic()) << limb->gameObject().name();
  EXPECT_TRUE(Ragdoll(0).mainCol->enabled());
  // Getting up must also restore the main body, or the character would topple when it is next
  // pushed.
  EXPECT_TRUE(Ragdoll(0).rb->freezeRotation());
  // The skeleton is back together around the main body.
  Vec3 hips = Ragdoll(0).bodyRoot.Get()->transform().Find("Hips")->position();
  EXPECT_LT(glm::length(hips - Ragdoll(0).transform().position()), 0.5f);
}

TEST_F(RagdollTest, AKnockDownSentByAPeerThatDoesNotOwnTheCharacterChangesNothing) {
  JoinFirst(kPeers);
  Spawn(kPeers);
  // Starts capturing the owner's log before the call is sent, since that is where the refusal is
  // expected to be reported.
  engine::LogCapture log(h_.app(0).log());
  h_.peers().With(1, [&](engine::App&) {
    // Buffered on purpose of the mode chosen here, the call addresses every peer, so each copy is
    // checked and not just the owner's.
    Ragdoll(1).view->RPC("PunActiveRagdoll", net::RpcMode::AllBuffered);
  });
  auto seen = Watch(kPeers, 30);
  for (size_t i = 0; i < kPeers; ++i) {
    EXPECT_FALSE(seen[i].limp) << "peer " << i;
    EXPECT_TRUE(Movement(i).canMove) << "peer " << i;
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "it is not the character's owner"));
}

TEST_F(RagdollTest, ALimpCharacterCrashingIntoAStandingOneKnocksItDown) {
  JoinFirst(2);
  Spawn(2);
  // The helpers read id_, so the first character's id is kept here while the second one is
  // watched.
  int32_t flung = id_;
  // A second character of the same owner (as the master's bots are) stands in the way.
  int32_t standing = 0;
  h_.peers().With(0, [&](engine::App& app) {
    engine::GameObject* own = app.Service<net::NetworkService>()->Instantiate(
        "Player", Vec3(3, 0.9f, 0), engine::QuatIdentity());
    ASSERT_NE(own, nullptr);
    standing = own->GetComponent<net::NetworkView>()->ViewId();
    own->GetComponent<PlayerMovement>()->orientation.Set(app.Find("CameraRig"));
  });
  ASSERT_TRUE(h_.RunUntil([&] { return h_.network(1).FindView(standing) != nullptr; }, 100));
  h_.Tick(20);
  h_.peers().With(0, [&](engine::App&) {
    // A speed is never below -1, so the flung character does not get up before it hits the other.
    Ragdoll(0).getUpVelocity = -1.0f;
    // The characters start 3 apart. At a speed of 25 the gap takes about 0.12 s to cross, far less
    // than the 50 ticks watched.
    Ragdoll(0).rb->SetVelocity(Vec3(25, 3, 0));
    Ragdoll(0).ActiveRagdoll();
  });
  // Points the helpers at the standing character, so Watch reports on the one that is hit.
  id_ = standing;
  auto seen = Watch(2, 50);
  EXPECT_TRUE(seen[0].limp) << "its owner knocked it down";
  EXPECT_TRUE(seen[1].limp) << "and the other peer follows";
  id_ = flung;
}

TEST_F(RagdollTest, AHardBotGetsUpAtItsDifficultysSpeed) {
  JoinFirst(1);
  Spawn(1);
  EXPECT_FLOAT_EQ(Ragdoll(0).getUpVelocity, 1.5f) << "a player's character";
  h_.peers().With(0, [&](engine::App& app) {
    // The direction is filled in before the bot component is added, so it is in place when the bot
    // first runs.
    Movement(0).targetDirection.Set(app.Find("CameraRig"));
    auto& bot = Movement(0).gameObject().AddComponent<BotController>();
    // Set before the next tick. Within two ticks the get-up speed must have gone from the player's
    // 1.5 to 4.
    bot.dificulty = BotController::BotDificulty::Hard;
  });
  h_.Tick(2);
  EXPECT_FLOAT_EQ(Ragdoll(0).getUpVelocity, 4.0f);
}

TEST_F(RagdollTest, TheFallAnimationRunsOnlyInTheAirUnderControl) {
  JoinFirst(1);
  Spawn(1);
  auto* anim = Ragdoll(0).bodyRoot.Get()->GetComponent<engine::Animator>();
  EXPECT_FALSE(anim->GetBool("Fall")) << "standing";
  // Lifts the standing character well clear of the ground, so it is falling but still under
  // control for the next few ticks.
  h_.peers().With(0, [&](engine::App&) { Ragdoll(0).rb->SetPosition(Vec3(0, 8, 0)); });
  h_.Tick(5);
  EXPECT_TRUE(anim->GetBool("Fall")) << "in the air";
  // It is still in the air here, so the animation has to end because of the limpness and not
  // because of a landing.
  h_.peers().With(0, [&](engine::App&) { Ragdoll(0).ActiveRagdoll(); });
  h_.Tick(2);
  EXPECT_FALSE(anim->GetBool("Fall")) << "limp";
}

// One situation for the newcomer to arrive in. keptCall names the operation that should be the
// newest one buffered in the room at that time.
struct LateCase {
  const char* name;
  bool limpAtJoin;
  const char* keptCall;
};

class RagdollLateJoinTest : public RagdollTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(RagdollLateJoinTest, ALateJoinerIsShownOnlyTheLatestState) {
  const LateCase& c = GetParam();
  JoinFirst(2);
  Spawn(2);
  // Two full rounds of falling and getting up come first, so there are older state calls that must
  // no longer be in the buffer.
  for (int round = 0; round < 2; ++round) {
    KnockDown();
    auto seen = Watch(2, 10 * 50);
    ASSERT_TRUE(seen[0].gotUp && seen[1].gotUp) << "knock-down " << round;
  }
  if (c.limpAtJoin) {
    // Never slow enough to get up: it is still limp when the newcomer arrives.
    h_.peers().With(0, [&](engine::App&) { Ragdoll(0).getUpVelocity = -1.0f; });
    KnockDown();
    Watch(2, 50);
  }
  // A single remaining call means the newcomer gets the present state without replaying the
  // earlier falls.
  EXPECT_EQ(BufferedFor(id_), 1u);
  EXPECT_EQ(h_.server().FindRoom(kRoom)->Buffered().back().event.operation, c.keptCall);

  // Peer 2 was connected by JoinFirst(2) but has not been in the room until now.
  Join(2);
  ASSERT_TRUE(h_.RunUntil([&] { return Present(3); }, 100));
  // The record is not used; this only gives the newcomer time to apply what it received.
  Watch(3, 50);
  EXPECT_EQ(Ragdoll(2).ragdoll, c.limpAtJoin);
  EXPECT_EQ(Movement(2).canMove, !c.limpAtJoin);
  // Compares with the owner directly, so the newcomer agrees with the live character and not only
  // with the table.
  EXPECT_EQ(Movement(2).canMove, Movement(0).canMove);
}

INSTANTIATE_TEST_SUITE_P(States, RagdollLateJoinTest,
                         ::testing::Values(LateCase{"Standing", false, "PunStopRagdoll"},
                                           LateCase{"Limp", true, "PunActiveRagdoll"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SideCase {
  const char* name;
  float pitch;  // degrees about x: -90 turns the forward axis up
  const char* state;
};

class RagdollSideTest : public RagdollTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(RagdollSideTest, TheGetUpClipFollowsTheSideTheBodyLiesOn) {
  const SideCase& c = GetParam();
  JoinFirst(1);
  Spawn(1);
  h_.peers().With(0, [&](engine::App&) {
    PlayerRagdoll& ragdoll = Ragdoll(0);
    ragdoll.getUpVelocity = -1.0f;  // stays limp while it is laid down
    ragdoll.ActiveRagdoll();
  });
  // The character must be limp before it is turned by hand; the assertion below makes sure of it.
  h_.Tick(2);
  ASSERT_TRUE(Ragdoll(0).ragdoll);
  h_.peers().With(0, [&](engine::App&) {
    PlayerRagdoll& ragdoll = Ragdoll(0);
    // Pitch decides the side: at -90 the forward axis points up, the body lies on its back and
    // GetUp_Back is expected. The 30 degrees of yaw change only its heading.
    ragdoll.rb->SetRotation(engine::Euler(c.pitch, 30.0f, 0.0f));
    ragdoll.rb->SetPosition(Vec3(0, 0.5f, 0));
    ragdoll.rb->SetVelocity(Vec3(0.0f));
    // With the ordinary threshold back, the body, now at rest, may get up.
    ragdoll.getUpVelocity = 1.5f;
  });
  auto seen = Watch(1, 3 * 50);
  ASSERT_TRUE(seen[0].gotUp);
  // Compares the whole list, so a second, different clip would fail as well as a wrong one.
  EXPECT_EQ(seen[0].getUpStates, std::vector<std::string>{c.state});
}

INSTANTIATE_TEST_SUITE_P(Sides, RagdollSideTest,
                         ::testing::Values(SideCase{"OnItsBack", -90.0f, "GetUp_Back"},
                                           SideCase{"FaceDown", 90.0f, "GetUp_Front"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A speed for the block and whether contact at that speed should knock the character down.
struct ObstacleCase {
  const char* name;
  float speed;
  bool knocksDown;
};

class RagdollObstacleTest : public RagdollTest,
                            public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(RagdollObstacleTest, AnObstacleKnocksDownOnlyWhenItMovesFasterThanItsMinimum) {
  const ObstacleCase& c = GetParam();
  JoinFirst(kPeers);
  Spawn(kPeers);
  // Every peer runs its own copy of the obstacle; only the owner's contact counts.
  for (size_t i = 0; i < kPeers; ++i) {
    h_.peers().With(i, [&](engine::App& app) {
      engine::GameObject& block = app.CreateObject("Block");
      // The block's front face starts at x = -2.5 and the character stands at 0. At speed 4 it
      // needs little more than 0.6 s, so the slow block also arrives within the 150 ticks and its
      // case tests a real contact.
      block.transform().SetPosition(Vec3(-3, 0.9f, 0));
      block.AddComponent<engine::BoxCollider>().SetSize(Vec3(1, 1, 1));
      auto& body = block.AddComponent<engine::Rigidbody>();
      body.SetMass(50.0f);
      // Without gravity or rotation the block keeps its height and meets the character squarely.
      body.SetUseGravity(false);
      body.SetFreezeRotation(true);
      block.AddComponent<RagdollActiver>();
      body.SetVelocity(Vec3(c.speed, 0, 0));
    });
  }
  auto seen = Watch(kPeers, 3 * 50);
  for (size_t i = 0; i < kPeers; ++i) EXPECT_EQ(seen[i].limp, c.knocksDown) << "peer " << i;
}

// Despite its name, the Resting case moves at 4; it is merely below the speed that knocks down.
INSTANTIATE_TEST_SUITE_P(Speeds, RagdollObstacleTest,
                         ::testing::Values(ObstacleCase{"Resting", 4.0f, false},
                                           ObstacleCase{"Moving", 9.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game::testing
