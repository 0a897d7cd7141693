/*
 * Drives characters with scripted keys in the shared fixture's world and checks the movement
 * rules: speed limits, braking, jumping, diving, slopes and steering. A typical test builds ground
 * and a character, ticks until it has settled, gives input or sets a velocity, ticks again and
 * reads the body. Settling comes first because the grounded flag and the cooldowns need time from
 * the start before a key press means anything. Tables of cases bracket each threshold from both
 * sides, and one test replays a run at different frame lengths to show that only fixed ticks
 * count.
 */
#include <cmath>
#include <ostream>
#include <vector>

#include "PlayerFixture.h"

namespace game::testing {
namespace {

using engine::Key;
using engine::Vec3;

// The capsule's centre when its bottom is `clearance` above a floor at y = 0.
Vec3 Above(float clearance) {
  // The capsule is 2 m tall, so its centre is 1 m above its bottom: a clearance of 1.4 puts it at
  // y = 2.4.
  return Vec3(0, 1.0f + clearance, 0);
}

// A speed given to the body and the band it must be in one step later.
struct SpeedCase {
  const char* name;
  bool onGround;
  float startSpeed;
  float minAfter;  // horizontal speed after one physics step, holding forward
  float maxAfter;
};

class SpeedLimitTest : public PlayerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedLimitTest, CounterMovementResetsOnTheGroundOnlyTheSoftLimitInTheAir) {
  const SpeedCase& c = GetParam();
  Ground();
  // From 50 m up the character is still falling when the test ends, so it never counts as
  // grounded.
  PlayerMovement& player = Character(c.onGround ? Above(0.0f) : Above(50.0f));
  keys().PressKey(Key::W);
  Tick(10);  // settle, read the key, run the grounding ray
  // Guards the set-up: the wrong grounded state would test the other branch of the limit.
  ASSERT_EQ(player.grounded, c.onGround);
  // Set after settling, so exactly one step acts on it before the speed is read.
  player.body()->SetVelocity(Vec3(0, 0, c.startSpeed));
  Tick();
  // Falling speed is left out, or gravity would distort the air cases.
  float speed = Horizontal(player.body()->velocity());
  EXPECT_GE(speed, c.minAfter);
  // At 60 m/s in the air the divisor is 60 / 20 x 3 = 9, so a drive of about 90 N shrinks to 10 N
  // and adds about 0.07 m/s in the step, inside the band up to 60.2.
  EXPECT_LE(speed, c.maxAfter);
}

// On the ground the step clamps to maxSpeed (20) before the softened drive (force / 3) adds
// about 30 N x 0.02 s / 3 kg. In the air 30 m/s only meets the soft limit: the force is divided
// by 30 / 20 x 3 = 4.5, so the speed still grows a little.
INSTANTIATE_TEST_SUITE_P(Cases, SpeedLimitTest,
                         ::testing::Values(SpeedCase{"GroundFast", true, 30.0f, 19.5f, 20.5f},
                                           SpeedCase{"GroundVeryFast", true, 60.0f, 19.5f, 20.5f},
                                           SpeedCase{"AirFast", false, 30.0f, 30.0f, 30.2f},
                                           SpeedCase{"AirVeryFast", false, 60.0f, 60.0f, 60.2f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bounds on the horizontal speed half a second after the body was set drifting without input.
struct ReleaseCase {
  const char* name;
  bool onGround;
  float maxSpeedAfter;
  float minSpeedAfter;
};

class ReleaseTest : public PlayerTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTest, ReleasingBrakesOnTheGroundAndNotInTheAir) {
  const ReleaseCase& c = GetParam();
  Ground();
  // The air case falls for 0.7 s in all, about 5 m under a gravity of 20, so 80 m keeps it well
  // clear of the ground.
  PlayerMovement& player = Character(c.onGround ? Above(0.0f) : Above(80.0f));
  Tick(10);
  ASSERT_EQ(player.grounded, c.onGround);
  // The horizontal speed is the root of 16 + 100, about 10.77. The air case's band of 10.7 to 10.8
  // therefore allows practically no braking.
  player.body()->SetVelocity(Vec3(4, 0, 10));  // drifting forwards and sideways, no input
  Seconds(0.5);
  float speed = Horizontal(player.body()->velocity());
  EXPECT_LE(speed, c.maxSpeedAfter);
  EXPECT_GE(speed, c.minSpeedAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseTest,
                         ::testing::Values(ReleaseCase{"Ground", true, 1.0f, 0.0f},
                                           ReleaseCase{"Air", false, 10.8f, 10.7f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DiveCase {
  const char* name;
  // Gap between the capsule's bottom and the ground, not the height of its centre.
  float clearance;
  bool dives;
};

class DiveClearanceTest : public PlayerTest, public ::testing::WithParamInterface<DiveCase> {};

TEST_P(DiveClearanceTest, JumpInTheAirDivesOnlyHighEnough) {
  const DiveCase& c = GetParam();
  Ground();
  PlayerMovement& player = Character(Above(c.clearance));
  // Keeps the clearance exact during the wait; with gravity the low cases would have landed before
  // the key is pressed.
  Scoped([&] { player.body()->SetUseGravity(false); });
  Seconds(0.6);  // past the dive cooldown counted from the start
  ASSERT_FALSE(player.grounded);
  keys().TapKey(Key::Space);
  Tick();
  EXPECT_EQ(player.isDiving, c.dives);
  // Rig and character are unrotated, so forward is +z.
  float forward = player.body()->velocity().z;
  if (c.dives) {
    EXPECT_NEAR(forward, player.diveForce, 0.5f);
    // Only a lower bound, which leaves room for what the step itself takes from the upward speed.
    EXPECT_GT(player.body()->velocity().y, player.diveJump * 0.8f);
  } else {
    // A refused dive must not push the body at all, not just leave the flag unset.
    EXPECT_NEAR(forward, 0.0f, 1e-3f);
  }
}

// 1.2 and 1.4 enclose the required clearance, so moving that threshold beyond either value fails a
// case.
INSTANTIATE_TEST_SUITE_P(Cases, DiveClearanceTest,
                         ::testing::Values(DiveCase{"WellClear", 3.0f, true},
                                           DiveCase{"JustClear", 1.4f, true},
                                           DiveCase{"JustShort", 1.2f, false},
                                           DiveCase{"Low", 0.5f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, DiveTipsTheBodyForwardAndEndsOnLanding) {
  Ground();
  PlayerMovement& player = Character(Above(10.0f));
  // The fall costs 3.6 m in 0.6 s, which leaves about 6.4 m under the character, enough for the
  // dive.
  Seconds(0.6);
  keys().TapKey(Key::Space);
  Tick();
  ASSERT_TRUE(player.isDiving);
  // Waits out the tipping time plus a margin, so the angle is read after the turn is complete.
  Seconds(player.diveSmoothRot + 0.1);
  ASSERT_TRUE(player.isDiving) << "still in the air";
  EXPECT_NEAR(player.transform().eulerAngles().x, 90.0f, 1.0f) << "tipped over";
  // Long enough to come down; landing has to clear the flag without further input.
  Seconds(3.0);
  EXPECT_TRUE(player.grounded);
  EXPECT_FALSE(player.isDiving);
}

TEST_F(PlayerTest, NoDiveWithoutCanMoveAndADiveEndsWhenMovementIsTaken) {
  Ground();
  PlayerMovement& player = Character(Above(5.0f));
  // Hovering rules out landing as the reason a dive ends, so the last check can only be met by
  // taking movement away.
  Scoped([&] { player.body()->SetUseGravity(false); });
  Seconds(0.6);
  player.canMove = false;
  keys().TapKey(Key::Space);
  Tick();
  EXPECT_FALSE(player.isDiving);
  player.canMove = true;
  keys().TapKey(Key::Space);
  Tick();
  ASSERT_TRUE(player.isDiving);
  player.canMove = false;
  // The flag is cleared by the character's own update, so one tick must pass.
  Tick();
  EXPECT_FALSE(player.isDiving) << "the owner ends the dive while movement is taken";
}

// Two presses a given time apart and whether the second one counts.
struct CooldownCase {
  const char* name;
  // Seconds from the first jump to the tick that handles the second press.
  double gap;
  bool secondJumps;
};

class JumpCooldownTest : public PlayerTest, public ::testing::WithParamInterface<CooldownCase> {};

TEST_P(JumpCooldownTest, ASecondJumpWithinTheCooldownIsIgnored) {
  const CooldownCase& c = GetParam();
  Ground();
  PlayerMovement& player = Character(Above(0.0f));
  player.jumpForce = 0.0f;  // stays on the ground, so both presses are grounded jumps
  Seconds(0.5);             // past the cooldown counted from the start
  ASSERT_TRUE(player.grounded);
  keys().TapKey(Key::Space);
  Tick();
  float first = player.lastJumpTime();
  ASSERT_GT(first, 0.0f);
  // One tick short of the gap, since the tick after the second press supplies the rest: for 0.4
  // that is 19 ticks plus 1, or 20 x 0.02 s.
  Seconds(c.gap - 0.02);
  keys().TapKey(Key::Space);
  Tick();
  ASSERT_TRUE(player.grounded);
  if (c.secondJumps) {
    EXPECT_NEAR(player.lastJumpTime(), first + c.gap, 1e-3);
  } else {
    // Exact equality is right here: an ignored press must leave the stored time alone.
    EXPECT_EQ(player.lastJumpTime(), first);
  }
}

// 0.3 is still refused and 0.4 accepted, so the cooldown ends somewhere between them.
INSTANTIATE_TEST_SUITE_P(Cases, JumpCooldownTest,
                         ::testing::Values(CooldownCase{"Gap0_2", 0.2, false},
                                           CooldownCase{"Gap0_3", 0.3, false},
                                           CooldownCase{"Gap0_4", 0.4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, AGroundedJumpLiftsTheCharacter) {
  Ground();
  PlayerMovement& player = Character(Above(0.0f));
  Seconds(0.5);
  keys().TapKey(Key::Space);
  // The force adds about 5.5 m/s and gravity takes 0.4 per step, so roughly 4.7 is left after two
  // ticks, above the bound of 4.
  Tick(2);
  // 550 x 1.5 N over one 0.02 s step on 3 kg.
  EXPECT_GT(player.body()->velocity().y, 4.0f);
  Seconds(0.3);
  EXPECT_FALSE(player.grounded);
}

// What a run of one character leaves, bit for bit.
struct RunState {
  Vec3 position;
  engine::Quat rotation;
  Vec3 velocity;
  float lastJumpTime;
  bool operator==(const RunState&) const = default;
};

// Lets the test library print readable values on a failure. The rotation appears only as a yaw, so
// two states that differ in another angle can print alike.
std::ostream& operator<<(std::ostream& out, const RunState& s) {
  return out << "position (" << s.position.x << ", " << s.position.y << ", " << s.position.z
             << ") velocity (" << s.velocity.x << ", " << s.velocity.y << ", " << s.velocity.z
             << ") yaw " << glm::degrees(glm::eulerAngles(s.rotation).y) << " jumped at "
             << s.lastJumpTime;
}

// Steering, driving and jumping happen on fixed ticks: frames of any length (none of a tick, or
// several ticks long) give the same run, bit for bit, as one tick per frame. The jump is pressed
// in a frame that runs no tick; it is kept for the next tick and taken once even though that
// frame runs two.
TEST_F(PlayerTest, TheRunIsTheSameAtAnyFrameRate) {
  // 1.2 s in, so the character has settled and the cooldown from the start is over. Both this and
  // the end tick are multiples of 5, the length of the uneven cycle, so frames end exactly on
  // them.
  constexpr int kPressTick = 60;
  constexpr int kEndTick = 75;  // still in the air
  auto play = [&](const std::vector<int64_t>& frameMicros) {
    // Each run needs a new app: the tick count starts again and nothing is carried over from the
    // run before.
    NewWorld();
    Ground();
    // A rig turned by 30 degrees makes the run use both axes and turn the body, so steering is
    // compared too.
    Scoped([&] { rig_->transform().SetRotation(engine::Euler(0, 30, 0)); });
    PlayerMovement& player = Character(Above(0.0f));
    keys().PressKey(Key::W);
    bool pressed = false;
    // Counts ticks and not frames, since a frame may run none; the list of lengths is repeated
    // until the end tick.
    for (size_t i = 0; app().time().tick() < kEndTick; ++i) {
      // The flag matters because the frame after the press may run no tick, and the count would
      // still be 60 on the next pass.
      if (!pressed && app().time().tick() == kPressTick) {
        keys().TapKey(Key::Space);
        pressed = true;
      }
      Frame(frameMicros[i % frameMicros.size()]);
    }
    EXPECT_TRUE(pressed) << "a frame ended on the press tick";
    // Both runs must stop on the same tick, or the states would not be comparable.
    EXPECT_EQ(app().time().tick(), kEndTick);
    return RunState{player.transform().position(), player.transform().rotation(),
                    player.body()->velocity(), player.lastJumpTime()};
  };
  RunState steady = play({engine::Time::kTickMicros});
  // Five ticks a cycle, ending on a tick: 0, 2, 0, 2 and 1 ticks in its frames.
  RunState uneven = play({7000, 33000, 3000, 45000, 12000});
  EXPECT_NEAR(steady.lastJumpTime, kPressTick * 0.02f, 1e-4f) << "jumped once, at the press";
  EXPECT_GT(steady.position.y, 1.2f) << "in the air";
  EXPECT_EQ(uneven, steady);
}

TEST_F(PlayerTest, AHeldJumpButtonJumpsOnce) {
  Ground();
  PlayerMovement& player = Character(Above(0.0f));
  player.jumpForce = 0.0f;  // stays on the ground, where every tick could jump again
  Seconds(0.5);
  // Pressed and never released, unlike the taps elsewhere.
  keys().PressKey(Key::Space);
  Tick();
  float first = player.lastJumpTime();
  ASSERT_GT(first, 0.0f);
  // Time enough for further jumps if the held key counted as a new press each time a cooldown ran
  // out.
  Seconds(1.0);  // three cooldowns
  ASSERT_TRUE(player.grounded);
  EXPECT_EQ(player.lastJumpTime(), first);
}

// A ground tilt in degrees and the drive factor expected on it.
struct SlopeCase {
  const char* name;
  float tilt;
  float factor;
};

class SlopeTest : public PlayerTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(SlopeTest, SlopesUpToTheLimitBoostTheDrive) {
  const SlopeCase& c = GetParam();
  Ground(Vec3(0.0f), c.tilt);
  PlayerMovement& player = Character(Vec3(0, 1.0f, 0));
  // A kinematic body stays where it is put, so the character cannot slide down the slope before
  // the factor is read.
  Scoped([&] { player.body()->SetIsKinematic(true); });
  Tick();
  float factor = 0.0f;
  Scoped([&] { factor = player.SlopeFactor(); });
  EXPECT_NEAR(factor, c.factor, 1e-3f);
}

// The factor grows as 1 + tilt / 35: 17.5 gives 1.5 and 35 gives 2. Beyond the limit it drops back
// to 1 instead of growing on, as 36 shows.
INSTANTIATE_TEST_SUITE_P(Cases, SlopeTest,
                         ::testing::Values(SlopeCase{"Flat", 0.0f, 1.0f},
                                           SlopeCase{"Gentle", 17.5f, 1.5f},
                                           SlopeCase{"AtLimit", 35.0f, 2.0f},
                                           SlopeCase{"AboveLimit", 36.0f, 1.0f},
                                           SlopeCase{"Steep", 50.0f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether a dash is running when the component is disabled in the middle of a dive, and whether
// the dive outlives that.
struct DisableCase {
  const char* name;
  bool dashing;
  bool stillDiving;
};

class DisableDuringDiveTest : public PlayerTest,
                              public ::testing::WithParamInterface<DisableCase> {};

TEST_P(DisableDuringDiveTest, DisablingEndsTheDiveUnlessDashing) {
  const DisableCase& c = GetParam();
  Ground();
  PlayerMovement& player = Character(Above(10.0f));
  Seconds(0.6);
  keys().TapKey(Key::Space);
  Tick();
  ASSERT_TRUE(player.isDiving);
  bool dashing = c.dashing;
  // The movement asks through a callback, so the test can answer for a dash without setting one
  // up.
  player.isDashing = [&dashing] { return dashing; };
  Scoped([&] { player.SetEnabled(false); });
  // Read without a tick in between: disabling itself has to end the dive.
  EXPECT_EQ(player.isDiving, c.stillDiving);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisableDuringDiveTest,
                         ::testing::Values(DisableCase{"NotDashing", false, false},
                                           DisableCase{"Dashing", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, ASlightTiltDrivesAtFullForce) {
  Ground();
  // High up and 10 m apart, so neither the ground nor the other character affects the speeds.
  PlayerMovement& full = Character(Vec3(0, 60, 0));
  PlayerMovement& slight = Character(Vec3(10, 60, 0));
  Tick();
  // Each character reads the shared axes; drive them one after the other from rest.
  auto driveFor = [&](PlayerMovement& player, float tilt) {
    player.body()->SetVelocity(Vec3(0.0f));
    input().SetAxisOverride("Vertical", tilt);
    // Switches off the other character for the run, as both would react to the same axis value.
    Scoped([&] { (&player == &full ? slight : full).SetEnabled(false); });
    Seconds(0.2);
    Scoped([&] { (&player == &full ? slight : full).SetEnabled(true); });
    return player.body()->velocity().z;
  };
  float fullSpeed = driveFor(full, 1.0f);
  float slightSpeed = driveFor(slight, 0.15f);
  // Without this the comparison below would also hold if neither character had moved.
  EXPECT_GT(fullSpeed, 1.0f);
  // An axis at 0.15 gives the same speed as one at 1, because the input direction is brought to
  // length 1 before it drives.
  EXPECT_NEAR(slightSpeed, fullSpeed, 1e-3f);
  EXPECT_NEAR(glm::length(slight.directionInput()), 1.0f, 1e-5f);
}

TEST_F(PlayerTest, SteersTowardsTheInputRelativeToTheCameraRig) {
  Ground();
  // Turned away from the character's own heading, so the result shows which of the two the input
  // is relative to.
  Scoped([&] { rig_->transform().SetRotation(engine::Euler(0, 90, 0)); });
  PlayerMovement& player = Character(Above(0.0f));
  keys().PressKey(Key::W);
  Seconds(1.0);
  Vec3 v = player.body()->velocity();
  EXPECT_GT(v.x, 5.0f) << "forward of a rig turned 90 degrees is +x";
  EXPECT_NEAR(v.z, 0.0f, 0.5f);
  // The body itself also turns to face the way it runs.
  EXPECT_NEAR(player.transform().eulerAngles().y, 90.0f, 2.0f);
}

TEST_F(PlayerTest, WithoutAnOrientationTheBodyIsNotDriven) {
  Ground();
  PlayerMovement& player = Character(Vec3(0, 60, 0));
  // The fixture sets the rig as orientation; cleared, there is no forward direction to drive
  // along, and the held key must have no effect.
  player.orientation.Set(nullptr);
  keys().PressKey(Key::W);
  Seconds(0.5);
  EXPECT_NEAR(Horizontal(player.body()->velocity()), 0.0f, 1e-4f);
}

TEST_F(PlayerTest, OnlyTheOwnerDrivesWhileTheBodyIsKinematicNothingMoves) {
  Ground();
  PlayerMovement& player = Character(Above(0.0f));
  // Together with canMove off, this leaves neither physics nor input to move the character.
  Scoped([&] { player.body()->SetIsKinematic(true); });
  player.canMove = false;
  keys().PressKey(Key::W);
  keys().TapKey(Key::Space, 3);
  Seconds(0.5);
  EXPECT_NEAR(player.transform().position().z, 0.0f, 1e-4f);
  // Still at the height of Above(0), so it neither fell nor jumped.
  EXPECT_NEAR(player.transform().position().y, 1.0f, 1e-2f);
}

}  // namespace
}  // namespace game::testing
