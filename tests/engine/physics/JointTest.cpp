/*
 * Checks joints by building a body, attaching a joint, stepping the app and measuring angle, speed
 * or position. A step lasts 0.02 s, so 25 ticks are half a second, and the expected values follow
 * from that. Except for the fixed joint's holder, no connected body is set, so the joints tie
 * their body to a point in the world. Several tests tick once before giving the body a push, so
 * that the joint is in place when it starts to move.
 */
#include "PhysicsFixture.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/SpringJoint.h"

namespace engine::testing {
namespace {

class JointTest : public PhysicsTest {
 protected:
  // A bar 2 m long centred at `position`, so the anchor (-1, 0, 0) used by the hinge tests is its
  // left end, at world (-1, 5, 0).
  Rigidbody& Door(Vec3 position = Vec3(0, 5, 0)) {
    Rigidbody& door = Body("Door", position, 2.0f);
    door.gameObject().GetComponent<BoxCollider>()->SetSize(Vec3(2, 0.2f, 0.2f));
    return door;
  }
};

// The sign of the speed gives the direction of the turn.
struct MotorCase {
  const char* name;
  float speed;  // degrees per second
};

class HingeMotorTest : public JointTest, public ::testing::WithParamInterface<MotorCase> {};

TEST_P(HingeMotorTest, TurnsAtItsSpeed) {
  float speed = GetParam().speed;
  Rigidbody& door = Door();
  door.SetUseGravity(false);
  auto& hinge = door.gameObject().AddComponent<HingeJoint>();
  hinge.SetAxis(kUp);
  hinge.SetAnchor(Vec3(-1, 0, 0));
  hinge.SetUseMotor(true);
  hinge.SetMotor({speed, 1000.0f});
  Tick(25);
  // Tolerances scale with the size of the speed; abs keeps them positive for the backwards case.
  EXPECT_NEAR(hinge.velocity(), speed, std::abs(speed) * 0.02f);
  float before = hinge.angle();
  Tick(25);  // half a second more
  // At 120 degrees per second this half second adds 60, give or take 3.6. The fastest case turns
  // about 120 in the whole test, so the difference stays clear of a wrap at 180.
  EXPECT_NEAR(hinge.angle() - before, speed * 0.5f, std::abs(speed) * 0.03f);
  // The hinge end stays where it was.
  Vec3 pivot = door.transform().TransformPoint(Vec3(-1, 0, 0));
  EXPECT_NEAR(glm::length(pivot - Vec3(-1, 5, 0)), 0.0f, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, HingeMotorTest,
                         ::testing::Values(MotorCase{"Slow", 45.0f}, MotorCase{"Fast", 120.0f},
                                           MotorCase{"Backwards", -90.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JointTest, HingeLimitsStopTheMotor) {
  Rigidbody& door = Door();
  door.SetUseGravity(false);
  auto& hinge = door.gameObject().AddComponent<HingeJoint>();
  hinge.SetAxis(kUp);
  hinge.SetAnchor(Vec3(-1, 0, 0));
  hinge.SetUseLimits(true);
  hinge.SetLimits({-20.0f, 30.0f});
  hinge.SetUseMotor(true);
  hinge.SetMotor({200.0f, 1000.0f});
  // Unhindered, 200 degrees per second for 2 s would be 400 degrees, so the motor is still pushing
  // when the angle is read at the upper limit.
  Tick(100);
  EXPECT_NEAR(hinge.angle(), 30.0f, 2.0f);
}

TEST_F(JointTest, HingeSpringSwingsBackToItsTarget) {
  Rigidbody& door = Door();
  door.SetUseGravity(false);
  auto& hinge = door.gameObject().AddComponent<HingeJoint>();
  hinge.SetAxis(kUp);
  hinge.SetAnchor(Vec3(-1, 0, 0));
  hinge.SetUseSpring(true);
  hinge.SetSpring({50.0f, 10.0f, 0.0f});
  Tick();
  door.SetAngularVelocity(Vec3(0, 3, 0));
  Tick(10);
  // Shows that the push really moved the door, without which the return to 0 below would prove
  // nothing.
  EXPECT_GT(std::abs(hinge.angle()), 5.0f);
  Tick(400);
  EXPECT_NEAR(hinge.angle(), 0.0f, 1.0f);
}

TEST_F(JointTest, PendulumOnAHingeSwingsUnderGravity) {
  Rigidbody& bob = Body<SphereCollider>("Bob", Vec3(2, 5, 0));
  auto& hinge = bob.gameObject().AddComponent<HingeJoint>();
  hinge.SetAxis(kForward);
  // Puts the pivot at (0, 5, 0), 2 m from the bob. With the axis along z the swing stays in the
  // x-y plane.
  hinge.SetAnchor(Vec3(-2, 0, 0));
  float lowest = 5.0f;
  for (int i = 0; i < 40; ++i) {
    Tick();
    lowest = std::min(lowest, bob.transform().position().y);
    // Checked at each step, since a joint that stretches and recovers during the swing would look
    // right at the end.
    EXPECT_NEAR(glm::length(bob.transform().position() - Vec3(0, 5, 0)), 2.0f, 0.05f);
  }
  // The lowest point of a 2 m pendulum is y = 3; below 3.3 it has swung nearly to the bottom.
  EXPECT_LT(lowest, 3.3f);
}

TEST_F(JointTest, FixedJointHoldsAndItsConnectedBodyChangesAtRunTime) {
  GameObject& holderObject = Object("Holder", Vec3(0, 5, 0));
  holderObject.AddComponent<BoxCollider>();
  Rigidbody& holder = holderObject.AddComponent<Rigidbody>();
  // Kinematic, so the weight of the limb cannot drag the holder down.
  holder.SetIsKinematic(true);
  // Half a metre of air lies between the two boxes, so the joint alone holds the limb up.
  Rigidbody& limb = Body("Limb", Vec3(0, 3.5f, 0));
  auto& joint = limb.gameObject().AddComponent<FixedJoint>();
  joint.SetConnectedBody(&holder);
  Tick(50);
  EXPECT_NEAR(limb.transform().position().y, 3.5f, 0.05f);
  // The holder moves: the limb comes along.
  holder.MovePosition(Vec3(0.5f, 5, 0));
  Tick(20);
  EXPECT_NEAR(limb.transform().position().x, 0.5f, 0.05f);
  // Cleared: tied to the world where it stands now.
  joint.SetConnectedBody(nullptr);
  holder.MovePosition(Vec3(3, 5, 0));
  Tick(30);
  EXPECT_NEAR(limb.transform().position().x, 0.5f, 0.05f);
  EXPECT_NEAR(limb.transform().position().y, 3.5f, 0.05f);
  // Disabled: it falls.
  joint.SetEnabled(false);
  Tick(30);
  // From 3.5 a free fall of 0.6 s at 9.81 m/s² covers about 1.8 m, which ends below 2.
  EXPECT_LT(limb.transform().position().y, 2.0f);
}

TEST_F(JointTest, SpringJointPullsBackTowardsItsAnchor) {
  Rigidbody& weight = Body<SphereCollider>("Weight", Vec3(0, 5, 0));
  weight.SetUseGravity(false);
  auto& spring = weight.gameObject().AddComponent<SpringJoint>();
  spring.spring = 40.0f;
  spring.damper = 4.0f;
  // Slack: the spring starts to pull beyond half a metre, so the weight may come to rest off
  // centre.
  spring.maxDistance = 0.5f;
  Tick();
  weight.SetVelocity(Vec3(6, 0, 0));
  float farthest = 0.0f;
  for (int i = 0; i < 300; ++i) {
    Tick();
    farthest = std::max(farthest, weight.transform().position().x);
  }
  // The lower bound shows that the weight left the slack, the upper one that the spring stopped
  // it. At a steady 6 m/s it would travel 36 m in these 300 steps.
  EXPECT_GT(farthest, 0.6f);
  EXPECT_LT(farthest, 3.0f);
  EXPECT_LT(weight.transform().position().x, 0.6f) << "back within its slack";
  EXPECT_LT(std::abs(weight.velocity().x), 0.5f);
}

TEST_F(JointTest, ConfigurableJointSwingsWithinItsLimit) {
  Rigidbody& hammer = Body("Hammer", Vec3(0, 2, 0));
  auto& joint = hammer.gameObject().AddComponent<ConfigurableJoint>();
  // The pivot is at (0, 5, 0), above the hammer.
  joint.SetAnchor(Vec3(0, 3, 0));  // hangs from a point three metres up
  joint.SetAxis(kForward);
  // With the linear axes locked the pivot cannot shift, and the only freedom left is the turn
  // about the joint's own x axis, here world z.
  joint.xMotion = joint.yMotion = joint.zMotion = ConfigurableJoint::Locked;
  joint.angularXMotion = ConfigurableJoint::Limited;
  joint.lowAngularXLimit = -40.0f;
  joint.highAngularXLimit = 40.0f;
  joint.angularYMotion = joint.angularZMotion = ConfigurableJoint::Locked;
  Tick();
  // Limits act from the step after they are reached, so the overshoot is about one step's turn.
  hammer.SetVelocity(Vec3(6, 0, 0));
  float widest = 0.0f;
  for (int i = 0; i < 100; ++i) {
    Tick();
    widest = std::max(widest, std::abs(joint.angleX()));
    EXPECT_NEAR(hammer.transform().position().z, 0.0f, 0.02f) << "stays in its plane";
  }
  // The swing must come near the limit, or the bound below would hold without the limit acting.
  EXPECT_GT(widest, 35.0f);
  EXPECT_LT(widest, 44.0f);
}

TEST_F(JointTest, JointOnABodyThatComesLaterWaitsForIt) {
  GameObject& o = Object("Late", Vec3(0, 5, 0));
  auto& hinge = o.AddComponent<HingeJoint>();
  // There is no Rigidbody yet: the hinge must sit through a step inactive, then start by itself
  // once a body appears on its object.
  Tick();
  EXPECT_FALSE(hinge.active());
  o.AddComponent<BoxCollider>();
  o.AddComponent<Rigidbody>();
  Tick();
  EXPECT_TRUE(hinge.active());
}

}  // namespace
}  // namespace engine::testing
