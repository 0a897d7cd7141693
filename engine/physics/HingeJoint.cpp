/*
 * Builds a hinge from the shared six-axis constraint by locking everything except rotation about
 * the joint's axis. Limits, motor and spring all act on that one axis. Each setter stores its
 * value and calls Reconfigure, which adjusts the existing constraint in place.
 */
#include "engine/physics/HingeJoint.h"

#include <btBulletDynamicsCommon.h>

#include "engine/core/Fields.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/JointInternal.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
constexpr int kHingeAxis = 3;
}  // namespace

void HingeJoint::DescribeFields(Fields& f) {
  Joint::DescribeFields(f);
  f("useLimits", useLimits_)("limitMin", limits_.min)("limitMax", limits_.max)(
      "useMotor", useMotor_)("motorTargetVelocity", motor_.targetVelocity)(
      "motorForce", motor_.force)("useSpring", useSpring_)("spring", spring_.spring)(
      "damper", spring_.damper)("springTargetPosition", spring_.targetPosition);
}

void HingeJoint::SetUseLimits(bool on) {
  useLimits_ = on;
  Reconfigure();
}

void HingeJoint::SetLimits(JointLimits limits) {
  limits_ = limits;
  Reconfigure();
}

void HingeJoint::SetUseMotor(bool on) {
  useMotor_ = on;
  Reconfigure();
}

void HingeJoint::SetMotor(JointMotor motor) {
  motor_ = motor;
  Reconfigure();
}

void HingeJoint::SetUseSpring(bool on) {
  useSpring_ = on;
  Reconfigure();
}

void HingeJoint::SetSpring(JointSpring spring) {
  spring_ = spring;
  Reconfigure();
}

void HingeJoint::Configure(JointConstraint& c) {
  c.setLinearLowerLimit(btVector3(0, 0, 0));
  c.setLinearUpperLimit(btVector3(0, 0, 0));
  if (useLimits_) {
    // Limits of -90 and 90 become about -1.57 and 1.57 radians; equal values lock the hinge.
    c.setLimit(kHingeAxis, limits_.min * kDegToRad, limits_.max * kDegToRad);
  } else {
    c.setLimit(kHingeAxis, 1, -1);  // free
  }
  // Locking the other two angular axes leaves the hinge axis as the only motion.
  c.setLimit(4, 0, 0);
  c.setLimit(5, 0, 0);
  // The flag is passed even when false, so that switching the motor off reaches a live constraint.
  c.enableMotor(kHingeAxis, useMotor_);
  if (useMotor_) {
    c.setTargetVelocity(kHingeAxis, motor_.targetVelocity * kDegToRad);
    c.setMaxMotorForce(kHingeAxis, motor_.force);
  }
  c.enableSpring(kHingeAxis, useSpring_);
  if (useSpring_) {
    c.setStiffness(kHingeAxis, spring_.spring);
    c.setDamping(kHingeAxis, spring_.damper);
    c.setEquilibriumPoint(kHingeAxis, spring_.targetPosition * kDegToRad);
  }
}

float HingeJoint::angle() const {
  auto* c = constraint();
  if (!c) return 0.0f;
  c->calculateTransforms();
  // getAngle counts angular axes from 0, so constraint axis 3 is index 0 here.
  return c->getAngle(0) * kRadToDeg;
}

float HingeJoint::velocity() const {
  Rigidbody* own = body();
  if (!own || !constraint()) return 0.0f;
  // The axis is stored in object space with any usable length, so it is normalized and turned into
  // world space to match the angular velocities.
  Vec3 axis = own->rotation() * glm::normalize(this->axis());
  Vec3 w = own->angularVelocity();
  // With no connected body the other side counts as still. Spins of 2 and 0.5 rad/s about the axis
  // give 1.5 rad/s, about 86 degrees per second.
  if (Rigidbody* other = connectedBody()) w -= other->angularVelocity();
  return glm::dot(w, axis) * kRadToDeg;
}

}  // namespace engine
