/*
 * Drives Rigidbody through the shared physics fixture and checks the result against
 * hand-calculated motion. A typical test creates bodies, sets their properties, calls Tick to run
 * fixed steps, then reads velocity or pose back from the body or its transform. Force modes and
 * freeze flags run as parameter tables, while gravity, drag, kinematic motion, explosions, sleep
 * and centre of mass have tests of their own. Several tests tick once before acting, so that the
 * body is already in the world when the action under test happens.
 */
#include <cmath>

#include "PhysicsFixture.h"

namespace engine::testing {
namespace {

// Expected values are worked out with this step, so it must equal the fixed step that one Tick
// simulates. With another step the Force cases, the drag curve and the kinematic speeds would no
// longer match.
constexpr float kDt = 0.02f;

struct ForceCase {
  // Becomes the suffix of the generated test name, so it must be unique within the table and hold
  // only letters, digits and underscores.
  const char* name;
  ForceMode mode;
  float mass;
  Vec3 input;
  Vec3 expectedVelocity;  // after one fixed step
};

class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

// Applies one push between two ticks and compares the velocity after the second. Gravity is off,
// so the push is the only thing that changes the linear velocity.
TEST_P(ForceModeTest, GivesTheExpectedVelocityChange) {
  const ForceCase& c = GetParam();
  Rigidbody& body = Body("Box", Vec3(0, 10, 0), c.mass);
  body.SetUseGravity(false);
  body.SetAngularDrag(0.0f);
  Tick();  // placed in the world
  // The case compares absolute velocity, so a body already moving here would spoil the result;
  // ASSERT stops the test at once.
  ASSERT_EQ(body.velocity(), Vec3(0.0f));
  body.AddForce(c.input, c.mode);
  Tick();
  Vec3 v = body.velocity();
  EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-4f);
  EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-4f);
  EXPECT_NEAR(v.z, c.expectedVelocity.z, 1e-4f);
  // The step moved the body by that velocity.
  EXPECT_NEAR(body.transform().position().x, c.expectedVelocity.x * kDt, 1e-4f);
}

// Force is divided by mass and multiplied by the step: 10 / 2 * 0.02 = 0.1. Impulse is divided by
// mass alone: 10 / 0.5 = 20. VelocityChange ignores mass, so 3 stays 3 at mass 7. Using two masses
// per mode shows whether mass is applied at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, ForceModeTest,
    ::testing::Values(
        ForceCase{"ForceMass2", ForceMode::Force, 2.0f, Vec3(10, 0, 0),
                  Vec3(10 / 2.0f * kDt, 0, 0)},
        ForceCase{"ForceMassHalf", ForceMode::Force, 0.5f, Vec3(10, 0, 0),
                  Vec3(10 / 0.5f * kDt, 0, 0)},
        ForceCase{"ImpulseMass2", ForceMode::Impulse, 2.0f, Vec3(10, 0, 0), Vec3(5, 0, 0)},
        ForceCase{"ImpulseMassHalf", ForceMode::Impulse, 0.5f, Vec3(10, 0, 0), Vec3(20, 0, 0)},
        ForceCase{"VelocityChangeMass2", ForceMode::VelocityChange, 2.0f, Vec3(10, 0, 0),
                  Vec3(10, 0, 0)},
        ForceCase{"VelocityChangeMass7", ForceMode::VelocityChange, 7.0f, Vec3(3, 0, 0),
                  Vec3(3, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the velocity without any Tick in between, so it separates the modes that change it inside
// AddForce from the one that is stored up until the step.
TEST_F(PhysicsTest, ImpulseAndVelocityChangeActAtOnce) {
  Rigidbody& body = Body("Box", Vec3(0, 10, 0), 4.0f);
  body.SetUseGravity(false);
  body.AddForce(Vec3(8, 0, 0), ForceMode::Impulse);
  // 8 / 4 = 2 straight after the call.
  EXPECT_NEAR(body.velocity().x, 2.0f, 1e-5f);
  body.AddForce(Vec3(0, 0, 1), ForceMode::VelocityChange);
  EXPECT_NEAR(body.velocity().z, 1.0f, 1e-5f);
  // Applied at once, this force would have raised x to 2 + 100 / 4 * 0.02 = 2.5.
  body.AddForce(Vec3(100, 0, 0), ForceMode::Force);
  EXPECT_NEAR(body.velocity().x, 2.0f, 1e-5f) << "a plain force waits for the step";
}

TEST_F(PhysicsTest, GravityIsPerSceneAndCanBeSwitchedOffPerBody) {
  Rigidbody& falling = Body("Falling", Vec3(0, 100, 0));
  Rigidbody& floating = Body("Floating", Vec3(5, 100, 0));
  floating.SetUseGravity(false);
  physics().SetGravity(Vec3(0, -2, 0));
  falling.SetAngularDrag(0);
  // 50 steps of 0.02 are one second, so gravity of -2 gives a speed of -2. The gravity was changed
  // after both bodies were created, and still has to reach them.
  Tick(50);
  EXPECT_NEAR(falling.velocity().y, -2.0f, 1e-3f);
  EXPECT_NEAR(floating.velocity().y, 0.0f, 1e-6f);
  EXPECT_NEAR(floating.transform().position().y, 100.0f, 1e-5f);
}

// Ten units per second fall to about 3.72 after 50 steps, since 1.02 to the power 50 is about
// 2.69. The tolerance of 0.05 also admits exponential decay, which gives about 3.68.
TEST_F(PhysicsTest, DragSlowsTheBody) {
  Rigidbody& body = Body("Box", Vec3(0, 10, 0));
  body.SetUseGravity(false);
  body.SetDrag(1.0f);
  body.SetVelocity(Vec3(10, 0, 0));
  Tick(50);
  // 1 / (1 + drag * dt) per step, 50 steps.
  EXPECT_NEAR(body.velocity().x, 10.0f * std::pow(1.0f / 1.02f, 50.0f), 0.05f);
}

struct FreezeCase {
  const char* name;
  int constraints;
};

class FreezeTest : public PhysicsTest, public ::testing::WithParamInterface<FreezeCase> {};

// Pushes and twists the body on all three axes for 30 steps, then checks each axis by its own
// flag. Frozen position axes must hold still and free ones must have moved, so a body that ignores
// every push fails too.
TEST_P(FreezeTest, FrozenAxesHold) {
  int flags = GetParam().constraints;
  Rigidbody& body = Body("Box", Vec3(1, 5, 2));
  body.SetConstraints(flags);
  Tick();
  // Taken after the first tick, so the comparison starts from the pose the body has once it is in
  // the world.
  Vec3 start = body.transform().position();
  Quat startRotation = body.transform().rotation();
  for (int i = 0; i < 30; ++i) {
    body.AddForce(Vec3(30, 20, -25));
    body.AddTorque(Vec3(5, -4, 3));
    // VelocityChange acts inside the call instead of waiting for the step, so these two pushes
    // check that the constraints cover that path as well.
    if (i == 3) body.AddForce(Vec3(2, 2, 2), ForceMode::VelocityChange);
    if (i == 5) body.AddTorque(Vec3(1, 1, 1), ForceMode::VelocityChange);
    Tick();
  }
  Vec3 end = body.transform().position();
  Vec3 w = body.angularVelocity();
  const int positionBits[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
  const int rotationBits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
  for (int axis = 0; axis < 3; ++axis) {
    if (flags & positionBits[axis]) {
      EXPECT_NEAR(end[axis], start[axis], 1e-5f) << "axis " << axis;
    } else {
      EXPECT_GT(std::abs(end[axis] - start[axis]), 0.01f) << "axis " << axis;
    }
    if (flags & rotationBits[axis]) {
      EXPECT_NEAR(w[axis], 0.0f, 1e-6f) << "axis " << axis;
    }
  }
  // kFreezeRotation combines several bits, hence the comparison with the whole mask. A plain
  // non-zero test would also accept the case that freezes rotation about X alone, where the body
  // may turn about the other axes.
  if ((flags & kFreezeRotation) == kFreezeRotation) {
    EXPECT_LT(Angle(startRotation, body.transform().rotation()), 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FreezeTest,
    ::testing::Values(FreezeCase{"PositionX", kFreezePositionX},
                      FreezeCase{"PositionYZ", kFreezePositionY | kFreezePositionZ},
                      FreezeCase{"Rotation", kFreezeRotation},
                      FreezeCase{"RotationXAndPositionX", kFreezeRotationX | kFreezePositionX},
                      FreezeCase{"All", kFreezeAll}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the pose both ways: the step writes the fall into the transform, then a change to the
// transform moves the body.
TEST_F(PhysicsTest, TransformMovesTheBodyAndTheStepWritesItBack) {
  Ground();
  Rigidbody& body = Body("Box", Vec3(0, 3, 0));
  Tick(5);
  float y = body.transform().position().y;
  EXPECT_LT(y, 3.0f) << "falling is written back";
  EXPECT_GT(body.velocity().y, -10.0f);
  // Saved before the move because the expected height below needs the speed the body carried into
  // it.
  Vec3 v = body.velocity();
  // Game code moves the object: the body follows at once and keeps its velocity.
  body.transform().SetPosition(Vec3(4, 8, 0));
  Tick();
  EXPECT_NEAR(body.transform().position().x, 4.0f, 1e-4f);
  // The step updates velocity first and then moves with the new one. With v.y near -0.98 that is 8
  // + (-0.98 - 0.196) * 0.02, or about 7.976.
  EXPECT_NEAR(body.transform().position().y, 8.0f + (v.y - 9.81f * kDt) * kDt, 1e-3f);
  // Settles on the ground: a unit box rests with its centre half a metre up.
  Tick(200);
  EXPECT_NEAR(body.transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(body.transform().position().x, 4.0f, 0.05f);
}

// The body sits on a child whose own local position does not change. Moving the carrier to x = 5
// must move the body there without the step writing an offset into the child.
TEST_F(PhysicsTest, ChildBodiesFollowParentMovesMadeByGameCode) {
  GameObject& carrier = Object("Carrier", Vec3(0, 10, 0));
  GameObject& child = Object("Child");
  child.transform().SetParent(&carrier.transform(), false);
  child.AddComponent<SphereCollider>();
  Rigidbody& body = child.AddComponent<Rigidbody>();
  body.SetUseGravity(false);
  Tick();
  carrier.transform().SetPosition(Vec3(5, 10, 0));
  Tick();
  EXPECT_NEAR(body.position().x, 5.0f, 1e-4f);
  EXPECT_NEAR(child.transform().localPosition().x, 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, KinematicPlatformCarriesABoxStandingOnIt) {
  GameObject& platformObject = Object("Platform", Vec3(0, 0, 0));
  platformObject.AddComponent<BoxCollider>().SetSize(Vec3(6, 0.5f, 6));
  Rigidbody& platform = platformObject.AddComponent<Rigidbody>();
  platform.SetIsKinematic(true);
  // The platform's top is at 0.25, so a unit box rests with its centre at 0.75. It starts one
  // centimetre above that and settles during the first 20 ticks.
  Rigidbody& box = Body("Box", Vec3(0, 0.76f, 0));
  Tick(20);  // settle
  float startX = box.transform().position().x;
  const float speed = 1.0f;
  for (int i = 1; i <= 100; ++i) {
    // Targets are absolute: 0.02 for the first step and 2.0 for the hundredth, which makes one
    // unit per second.
    platform.MovePosition(Vec3(speed * kDt * static_cast<float>(i), 0, 0));
    Tick();
  }
  EXPECT_NEAR(platformObject.transform().position().x, 2.0f, 1e-4f);
  // The box is carried by contact and may slip while it gets up to speed, so its tolerance is far
  // wider than the platform's.
  EXPECT_NEAR(box.transform().position().x - startX, 2.0f, 0.25f);
  EXPECT_NEAR(box.velocity().x, speed, 0.2f);
  EXPECT_NEAR(platform.velocity().x, speed, 1e-3f) << "a moved kinematic body has a velocity";
  EXPECT_GT(box.transform().position().y, 0.5f) << "still on top";
}

TEST_F(PhysicsTest, KinematicRotationTurnsTheBody) {
  GameObject& o = Object("Spinner");
  o.AddComponent<BoxCollider>();
  Rigidbody& body = o.AddComponent<Rigidbody>();
  body.SetIsKinematic(true);
  Tick();
  body.MoveRotation(AngleAxis(30, kUp));
  Tick();
  EXPECT_NEAR(Angle(o.transform().rotation(), AngleAxis(30, kUp)), 0.0f, 0.01f);
  // The whole turn happens in one step: 30 degrees are 0.5236 radians, and divided by 0.02 that is
  // about 26.18 radians per second.
  EXPECT_NEAR(body.angularVelocity().y, glm::radians(30.0f) / kDt, 0.01f);
}

TEST_F(PhysicsTest, ExplosionPushesAwayAndFadesWithDistance) {
  Rigidbody& near = Body("Near", Vec3(1, 0, 0));
  Rigidbody& far = Body("Far", Vec3(0, 0, 3));
  Rigidbody& outside = Body("Outside", Vec3(0, 0, -20));
  for (Rigidbody* b : {&near, &far, &outside}) b->SetUseGravity(false);
  Tick();
  for (Rigidbody* b : {&near, &far, &outside}) {
    b->AddExplosionForce(10.0f, Vec3(0), 4.0f, 0.0f, ForceMode::VelocityChange);
  }
  // The push fades linearly to zero at the radius of 4, measured to the body's position: 7.5 at
  // distance 1 and 2.5 at distance 3. The third body at distance 20 gets nothing.
  EXPECT_NEAR(near.velocity().x, 10.0f * (1 - 1 / 4.0f), 1e-4f);
  EXPECT_NEAR(far.velocity().z, 10.0f * (1 - 3 / 4.0f), 1e-4f);
  EXPECT_EQ(outside.velocity(), Vec3(0.0f));
  near.SetVelocity(Vec3(0));
  // With radius 0 the explosion still reaches a body one unit away, so zero does not mean an empty
  // range.
  near.AddExplosionForce(10.0f, Vec3(0), 0.0f, 1.0f, ForceMode::VelocityChange);
  EXPECT_GT(near.velocity().y, 0.0f) << "the upwards modifier lifts";
}

TEST_F(PhysicsTest, AKinematicBodyLetGoTakesAnExplosionInTheSameStep) {
  // A breaking platform: its kinematic pieces become dynamic and are blown apart at once.
  Rigidbody& piece = Body("Piece", Vec3(1, 0, 0), 2.0f);
  piece.SetUseGravity(false);
  piece.SetIsKinematic(true);
  Tick();
  piece.SetIsKinematic(false);
  piece.AddExplosionForce(300.0f, Vec3(0), 20.0f);
  Tick();
  // No mode is passed, and the result is that of a continuous force: 300 * 0.95 / 2 * 0.02 = 2.85.
  EXPECT_NEAR(piece.velocity().x, 300.0f * (1 - 1 / 20.0f) / 2.0f * kDt, 1e-3f);
  EXPECT_GT(piece.position().x, 1.0f);
}

TEST_F(PhysicsTest, AtRestBodiesSleepAndWakeOnForce) {
  Ground();
  Rigidbody& box = Body("Box", Vec3(0, 0.5f, 0));
  Tick(200);
  EXPECT_TRUE(box.IsSleeping());
  box.AddForce(Vec3(0, 500, 0));
  // Asked before the next tick, so AddForce itself has to wake the body.
  EXPECT_FALSE(box.IsSleeping());
  Tick();
  EXPECT_GT(box.velocity().y, 0.0f);
}

TEST_F(PhysicsTest, CentreOfMassOffsetTurnsTheBodyAboutIt) {
  Rigidbody& body = Body("Box", Vec3(0, 10, 0));
  body.SetUseGravity(false);
  body.SetCenterOfMass(Vec3(1, 0, 0));
  Tick();
  EXPECT_NEAR(body.worldCenterOfMass().x, 1.0f, 1e-5f);
  body.SetAngularVelocity(Vec3(0, glm::pi<float>(), 0));  // half a turn per second
  Tick(50);
  EXPECT_NEAR(body.worldCenterOfMass().x, 1.0f, 0.01f) << "the centre stays put";
  // Half a turn about x = 1 carries the origin from x = 0 to x = 2. Near the half turn x hardly
  // changes, so the tolerance still allows an angle about 18 degrees off.
  EXPECT_NEAR(body.position().x, 2.0f, 0.05f) << "the origin swings round it";
}

}  // namespace
}  // namespace engine::testing
