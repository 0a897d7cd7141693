// The orbit rig and its camera: pitch limits, the start behind the character whatever its
// heading, the pull-in at walls, following after a carrier moved the player, and the round's
// hold on the rig.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "game/player/CameraCollision.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "game/round/Round.h"

namespace game::testing {
namespace {

using engine::Vec2;
using engine::Vec3;

// One call of ClampPitch: the drag is subtracted from the pitch, then the result is held between
// limits.x and limits.y.
struct PitchCase {
  float pitch;
  float drag;
  Vec2 limits;
  float expected;
};

class PitchClampTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(PitchClampTest, StaysInsideTheLimits) {
  const PitchCase& c = GetParam();
  EXPECT_FLOAT_EQ(PlayerCamera::ClampPitch(c.pitch, c.drag, c.limits), c.expected);
}

// A positive drag lowers the pitch: 0 - 10 = -10. Past a limit the limit wins: -35 - 10 = -45
// gives -40, and 35 + 1000 gives 40. The last case has uneven limits, where 0 + 30 stops at 20.
INSTANTIATE_TEST_SUITE_P(
    PlayerCamera, PitchClampTest,
    ::testing::Values(PitchCase{0, 10, {-40, 40}, -10}, PitchCase{0, -10, {-40, 40}, 10},
                      PitchCase{-35, 10, {-40, 40}, -40}, PitchCase{35, -1000, {-40, 40}, 40},
                      PitchCase{40, -0.5f, {-40, 40}, 40}, PitchCase{0, -30, {-10, 20}, 20}));

// A ray result and the camera distance it should lead to, with the distance kept between 1 and 4.
struct DistanceCase {
  float hit;  // negative: nothing in the way
  float expected;
};

class PullInTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(PullInTest, NineTenthsOfTheWayWithinTheLimits) {
  EXPECT_FLOAT_EQ(CameraCollision::WantedDistance(GetParam().hit, 1.0f, 4.0f), GetParam().expected);
}

// The hit is scaled by 0.9 and then clamped: 3 gives 2.7, 0.5 gives 0.45 and so 1, 10 gives 9 and
// so 4. Zero counts as a hit at the pivot and gives the minimum, while a negative value means a
// free view and gives the maximum.
INSTANTIATE_TEST_SUITE_P(CameraCollision, PullInTest,
                         ::testing::Values(DistanceCase{-1, 4}, DistanceCase{3, 2.7f},
                                           DistanceCase{0.5f, 1}, DistanceCase{0, 1},
                                           DistanceCase{10, 4}, DistanceCase{4, 3.6f}));

// A character and the rig of a map scene: pivot, camera child behind and above it.
class RigTest : public ::testing::Test {
 protected:
  // The clock is manual, so time passes only through Tick. Component types are registered before
  // the app takes the options, which are moved into it.
  RigTest() {
    engine::AppOptions options;
    options.clock = std::make_shared<engine::ManualClock>();
    options.logToConsole = false;
    auto registry = std::make_shared<engine::ComponentRegistry>();
    engine::RegisterPhysicsComponents(*registry);
    RegisterPlayerComponents(*registry);
    options.registry = registry;
    app_ = std::make_unique<engine::App>(std::move(options));
    app_->AddService(std::make_unique<engine::Physics>(*app_));
    engine::AppScope scope(*app_);
    engine::Input::Of(*app_);
    rig_ = &app_->CreateObject("CameraRig");
    camera_ = &rig_->AddComponent<PlayerCamera>();
    engine::GameObject& lens = app_->CreateObject("MainCamera");
    lens.transform().SetParent(&rig_->transform(), false);
    // Four metres behind the pivot, the same length the lens must return to once a wall is gone.
    lens.transform().SetLocalPosition(Vec3(0.0f, 0.0f, -4.0f));
    collision_ = &lens.AddComponent<CameraCollision>();
  }

  // A bare character without collider or rigidbody; nothing but the test moves it. Its "Body"
  // child sits 0.5 above the centre and is what the rig follows. Being the only child added, it is
  // the one the tests fetch with GetChild(0).
  engine::GameObject& Character(Vec3 position, float yaw) {
    engine::AppScope scope(*app_);
    engine::GameObject& o = app_->CreateObject("Player");
    o.SetTag("Player");
    o.transform().SetPosition(position);
    o.transform().SetEulerAngles(Vec3(0.0f, yaw, 0.0f));
    o.AddComponent<PlayerMovement>().holdForRound = false;
    engine::GameObject& anchor = app_->CreateObject("Body");
    anchor.transform().SetParent(&o.transform(), false);
    anchor.transform().SetLocalPosition(Vec3(0.0f, 0.5f, 0.0f));
    return o;
  }

  void Tick(int frames = 1) {
    engine::AppScope scope(*app_);
    app_->Tick(frames);
  }
  engine::ScriptedInput& keys() { return engine::Input::Of(*app_).Scripted(); }
  Vec3 lensPosition() const { return collision_->transform().position(); }

  std::unique_ptr<engine::App> app_;
  // These three point at objects the app owns, so they are dead once the rig has been destroyed.
  engine::GameObject* rig_ = nullptr;
  PlayerCamera* camera_ = nullptr;
  CameraCollision* collision_ = nullptr;
};

class StartBehindTest : public RigTest, public ::testing::WithParamInterface<float> {};

TEST_P(StartBehindTest, TheCameraStartsAtTheCharactersBack) {
  float yaw = GetParam();
  engine::GameObject& character = Character(Vec3(5.0f, 1.0f, -3.0f), yaw);
  Tick(2);
  // The target is the child anchor and not the character itself.
  ASSERT_EQ(camera_->target.Get(), &character.transform().GetChild(0).gameObject());
  Vec3 back = lensPosition() - character.transform().position();
  // Only the heading matters, so the height of the anchor above the character is dropped before
  // the vector is normalised.
  back.y = 0.0f;
  Vec3 forward = character.transform().forward();
  // For unit vectors a dot product below -0.99 means within about 8 degrees of straight behind.
  EXPECT_LT(glm::dot(glm::normalize(back), forward), -0.99f) << "spawn yaw " << yaw;
  // Forward on the keys runs the way the character faces.
  EXPECT_NEAR(DeltaAngle(camera_->rotationY(), yaw), 0.0f, 0.01f);
}

// Includes headings past 180 and a negative one, where a plain subtraction of angles would be off
// by a full turn.
INSTANTIATE_TEST_SUITE_P(PlayerCamera, StartBehindTest,
                         ::testing::Values(0.0f, 30.0f, 90.0f, 135.0f, 180.0f, 225.0f, 270.0f,
                                           -45.0f));

TEST_F(RigTest, DragsStopAtTheLimitsHoweverFar) {
  Character(Vec3(0.0f, 1.0f, 0.0f), 0.0f);
  Tick(2);
  ASSERT_TRUE(engine::Input::Of(*app_).cursorLocked()) << "a desktop locks the pointer";
  // Sixty pointer positions, y from 300 to 2660 in steps of 40, numbered 0 to 59; the 61 ticks
  // below play them all.
  for (int i = 0; i < 60; ++i) keys().MoveMouse(Vec2(400.0f, 300.0f + 40.0f * i), i);
  Tick(61);
  EXPECT_FLOAT_EQ(camera_->rotationX(), 40.0f);
  // Steps twice as long the other way, so the pitch crosses the whole range from 40 and still has
  // travel left to push against -40.
  for (int i = 0; i < 60; ++i) keys().MoveMouse(Vec2(400.0f, 2700.0f - 80.0f * i), i);
  Tick(61);
  EXPECT_FLOAT_EQ(camera_->rotationX(), -40.0f);
  // rotationX is the wanted pitch and is already at the limit, while the transform trails it and
  // needs time to settle. Its Euler angle may read 320 for -40, hence DeltaAngle.
  Tick(100);
  EXPECT_NEAR(DeltaAngle(rig_->transform().localEulerAngles().x, -40.0f), 0.0f, 0.1f)
      << "the rig is smoothed to the limit";
  {
    engine::AppScope scope(*app_);
    // From here rig_ and the pointers to its components must not be used; the tick that follows
    // lets the removal take effect.
    app_->Destroy(*rig_);
  }
  Tick(1);
  EXPECT_FALSE(engine::Input::Of(*app_).cursorLocked()) << "the next scene gets the pointer back";
}

TEST_F(RigTest, AWallPullsTheCameraInAndLetsItOutAgain) {
  Character(Vec3(0.0f, 1.0f, 0.0f), 0.0f);
  engine::GameObject* wall = nullptr;
  {
    engine::AppScope scope(*app_);
    wall = &app_->CreateObject("Wall");
    // Centred at z = -2.5 and 1 m thick, so the near face is at -2.0, and a hit at 2 wants 2 x 0.9
    // = 1.8. The height equals the pivot's: 1.0 for the character plus 0.5 for its anchor.
    wall->transform().SetPosition(Vec3(0.0f, 1.5f, -2.5f));
    wall->AddComponent<engine::BoxCollider>().SetSize(Vec3(10.0f, 10.0f, 1.0f));
  }
  Tick(120);
  // The wall's face is 2 m behind the pivot.
  EXPECT_NEAR(collision_->distance, 1.8f, 0.01f);
  // The field holds the result of the collision check; this looks at where the lens really went
  // after smoothing.
  EXPECT_NEAR(glm::length(collision_->transform().localPosition()), 1.8f, 0.01f);
  {
    engine::AppScope scope(*app_);
    app_->Destroy(*wall);
  }
  Tick(120);
  EXPECT_NEAR(glm::length(collision_->transform().localPosition()), 4.0f, 0.01f);
}

// Moves the character in its own update, as a moving platform carries the player.
class Carrier : public engine::Component {
 public:
  // Half a metre on every update, large enough to tell a rig that lags a frame from one that keeps
  // up.
  void Update() override {
    if (cargo) cargo->transform().Translate(Vec3(0.0f, 0.0f, 0.5f));
  }
  engine::GameObject* cargo = nullptr;
};

TEST_F(RigTest, OnAPlatformTheRigFollowsInTheSameFrame) {
  engine::GameObject& character = Character(Vec3(0.0f, 1.0f, 0.0f), 0.0f);
  Tick(2);
  {
    engine::AppScope scope(*app_);
    app_->CreateObject("Platform").AddComponent<Carrier>().cargo = &character;
  }
  Tick(1);
  engine::Transform& anchor = character.transform().GetChild(0);
  // The carrier has moved the character by 0.5 in this frame, so a rig that has not caught up is
  // about that far off.
  EXPECT_GT(glm::length(anchor.position() - rig_->transform().position()), 0.4f)
      << "off a platform the carrier's move is caught up a frame later";
  camera_->onPlatform = true;
  Tick(1);
  // The carrier moved again during this tick, so a gap this small means the rig was placed after
  // that move.
  EXPECT_LT(glm::length(anchor.position() - rig_->transform().position()), 1e-4f);
}

TEST_F(RigTest, HeldFromTheRoundsPreparationUntilTheCountdown) {
  engine::GameObject& character = Character(Vec3(0.0f, 1.0f, 0.0f), 0.0f);
  Round& round = Round::Of(*app_);
  // The round's events are raised by hand, without playing a round. The character already exists,
  // so only the hold can keep the rig from taking a target.
  round.prepared.Invoke();
  // More than the two ticks that normally suffice for finding the character.
  Tick(5);
  EXPECT_FALSE(camera_->target.Get()) << "no target is taken while the rig is held";
  round.phaseChanged.Invoke(RoundPhase::IntroFlight);
  Tick(1);
  // The flight phase must not release the rig; only the countdown does.
  EXPECT_FALSE(camera_->canMove);
  round.phaseChanged.Invoke(RoundPhase::Countdown);
  Tick(2);
  EXPECT_EQ(camera_->target.Get(), &character.transform().GetChild(0).gameObject());
}

TEST_F(RigTest, WithoutALocalCharacterASpectatorIsAsked) {
  int asked = 0;
  engine::GameObject* other = nullptr;
  {
    engine::AppScope scope(*app_);
    other = &app_->CreateObject("Anchor");
    other->transform().SetPosition(Vec3(3.0f, 0.0f, 3.0f));
  }
  // The listener answers by giving the camera something to follow, which is why three ticks lead
  // to a single question.
  camera_->targetWanted.AddListener([&](PlayerCamera& camera) {
    ++asked;
    camera.Follow(*other);
  });
  Tick(3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(camera_->target.Get(), other);
  // The rig begins about 4.2 m away, so it has to be on its new target within these few ticks and
  // not still gliding there.
  EXPECT_LT(glm::length(rig_->transform().position() - Vec3(3.0f, 0.0f, 3.0f)), 1e-4f);
}

}  // namespace
}  // namespace game::testing
