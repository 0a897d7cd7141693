/*
 * Loads the real "Player" template into a single app without networking peers and checks its
 * parts, its running and its jump and dive. The fixture builds the ground, the input object and a
 * camera rig before the character, then leaves player_ null if the template could not be made, so
 * each test asserts it first. Tests press scripted keys, advance time in fixed ticks, and read the
 * results from the body, the animator and the movement flags.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "game/GameComponents.h"
#include "game/player/InputManager.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkView.h"
#include "net/view/RigidbodyView.h"
#include "net/view/TransformView.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace game::testing {
namespace {

using engine::Key;
using engine::Vec3;

// The real character template on a flat course at the maps' gravity.
class PlayerTemplateTest : public ::testing::Test {
 protected:
  PlayerTemplateTest() {
    auto registry = game::MakeGameRegistry();
    auto options = testing_support::TestAppOptions(user_, registry);
    // The data directory is pointed at the source tree so the shipped template is what gets
    // loaded, while user files go to the temporary directory.
    options.dataDir = testing_support::SourceDataDir();
    app_ = std::make_unique<engine::App>(std::move(options));
    app_->AddService(std::make_unique<engine::Physics>(*app_));
    engine::InstallAnimation(*app_);
    // Lives until the constructor returns, so it covers the gravity setting and the creation of
    // the objects below.
    engine::AppScope scope(*app_);
    app_->Service<engine::Physics>()->SetGravity(Vec3(0, -20, 0));
    engine::GameObject& ground = app_->CreateObject("Ground");
    // A box 1 high centred at y = -0.5 has its top at y = 0, so heights in the tests are heights
    // above the ground.
    ground.transform().SetPosition(Vec3(0, -0.5f, 0));
    ground.AddComponent<engine::BoxCollider>().SetSize(Vec3(400, 1, 400));
    app_->CreateObject("Input").AddComponent<InputManager>();
    engine::GameObject& rig = app_->CreateObject("CameraRig");
    engine::GameObject* character = app_->Instantiate("Player", Vec3(0, 0.9f, 0));
    if (!character) return;
    player_ = character->GetComponent<PlayerMovement>();
    if (player_) player_->orientation.Set(&rig);
  }

  engine::ScriptedInput& keys() { return engine::Input::Of(*app_).Scripted(); }
  // Turns seconds into ticks of 0.02 s. Adding 0.5 rounds to the nearest tick, so 1.5 s gives 75
  // even if the division lands slightly below it.
  void Seconds(double s) { app_->Tick(static_cast<int>(s / 0.02 + 0.5)); }
  // Dereferences player_, so a test must have asserted it before calling this.
  engine::Rigidbody& body() { return *player_->body(); }
  // The animator sits on the "Body" child and not on the root. The result is null when that child
  // or its animator is absent.
  engine::Animator* animator() {
    engine::Transform* b = player_->transform().Find("Body");
    return b ? b->gameObject().GetComponent<engine::Animator>() : nullptr;
  }

  // Declared before app_, so it is destroyed after it and the directory outlasts the app that uses
  // it.
  testing_support::TempDir user_;
  std::unique_ptr<engine::App> app_;
  PlayerMovement* player_ = nullptr;
};

TEST_F(PlayerTemplateTest, CarriesWhatACharacterNeeds) {
  ASSERT_NE(player_, nullptr);
  engine::GameObject& root = player_->gameObject();
  EXPECT_EQ(root.tag(), "Player");
  EXPECT_NE(root.GetComponent<engine::Rigidbody>(), nullptr);
  EXPECT_NE(root.GetComponent<engine::CapsuleCollider>(), nullptr);
  EXPECT_NE(root.GetComponent<net::NetworkView>(), nullptr);
  EXPECT_NE(root.GetComponent<net::TransformView>(), nullptr);
  EXPECT_NE(root.GetComponent<net::RigidbodyView>(), nullptr);
  engine::Animator* anim = animator();
  ASSERT_NE(anim, nullptr);
  for (const char* p : {"Speed", "Jump", "Dive"}) EXPECT_TRUE(anim->HasParameter(p)) << p;
  EXPECT_TRUE(anim->IsName("Idle"));
  // Limbs are ready for the ragdoll: a body each, kinematic, colliders off.
  int limbs = 0;
  for (const char* path :
       {"Body/Hips", "Body/Hips/Chest", "Body/Hips/Chest/Head", "Body/Hips/Chest/ArmL",
        "Body/Hips/Chest/ArmR", "Body/Hips/LegL", "Body/Hips/LegR"}) {
    engine::Transform* limb = root.transform().Find(path);
    ASSERT_NE(limb, nullptr) << path;
    auto* limbBody = limb->gameObject().GetComponent<engine::Rigidbody>();
    ASSERT_NE(limbBody, nullptr) << path;
    EXPECT_TRUE(limbBody->isKinematic()) << path;
    auto* collider = limb->gameObject().GetComponent<engine::Collider>();
    ASSERT_NE(collider, nullptr) << path;
    EXPECT_FALSE(collider->enabled()) << path;
    ++limbs;
  }
  EXPECT_EQ(limbs, 7);
  EXPECT_LT(player_->diveForce, 20.0f) << "a dive is a short hop, not a launch";
}

TEST_F(PlayerTemplateTest, RunsUpToItsTopSpeedAndTheAnimatorRuns) {
  ASSERT_NE(player_, nullptr);
  keys().PressKey(Key::W);
  Seconds(1.5);
  Vec3 v = body().velocity();
  EXPECT_NEAR(v.z, player_->maxSpeed, 1.0f);
  EXPECT_GT(player_->transform().position().z, 8.0f);
  // Blending into the run may still be going on at this moment, so a transition is accepted as
  // well.
  EXPECT_TRUE(animator()->IsName("Run") || animator()->IsInTransition());
  EXPECT_TRUE(player_->gameObject().transform().Find("WalkEffect")->gameObject().activeSelf());
  keys().ReleaseKey(Key::W);
  Seconds(0.5);
  EXPECT_LT(std::abs(body().velocity().z), 1.0f) << "stops within half a second";
}

TEST_F(PlayerTemplateTest, JumpsAboutOneMetreAndDivesAFewMetresForward) {
  ASSERT_NE(player_, nullptr);
  // Gives the character time to drop from its spawn height and be grounded, which the jump needs.
  Seconds(0.5);
  ASSERT_TRUE(player_->grounded);
  float startY = player_->transform().position().y;
  keys().TapKey(Key::Space);
  float apex = startY;
  // The peak is sampled tick by tick over 0.6 s. At gravity 20 a rise of 1.6 takes about 0.4 s, so
  // the top of a jump within the limits falls inside the loop.
  for (int i = 0; i < 30; ++i) {
    app_->Tick();
    apex = std::max(apex, player_->transform().position().y);
  }
  EXPECT_GT(apex - startY, 0.9f);
  EXPECT_LT(apex - startY, 1.6f);
  Seconds(1.0);
  ASSERT_TRUE(player_->grounded);

  // Dive from a jump's apex: too low, so a running jump is not a dive; from a ledge it is.
  {
    engine::AppScope scope(*app_);
    // Placing the body at z = 0 makes its final z the distance travelled by the dive.
    body().SetPosition(Vec3(0, 4.0f, 0));
    body().SetVelocity(Vec3(0.0f));
  }
  app_->Tick();
  keys().TapKey(Key::Space);
  app_->Tick();
  ASSERT_TRUE(player_->isDiving);
  EXPECT_TRUE(animator()->GetBool("Dive"));
  Seconds(2.0);
  EXPECT_TRUE(player_->grounded);
  EXPECT_FALSE(player_->isDiving);
  float travelled = player_->transform().position().z;
  EXPECT_GT(travelled, 2.0f);
  EXPECT_LT(travelled, 9.0f);
}

}  // namespace
}  // namespace game::testing
