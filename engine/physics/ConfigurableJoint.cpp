/*
 * Translates per-axis motions, limits and the X drive into settings of the shared six-axis
 * constraint. The fields are public and plain, so a change made in code reaches a live constraint
 * only when Configure runs again, which Apply does. Angles are degrees in the fields and radians
 * in Bullet.
 */
#include "engine/physics/ConfigurableJoint.h"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "engine/core/Fields.h"
#include "engine/physics/JointInternal.h"

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
constexpr float kBelowRightAngle = 89.0f;

void SetMotion(JointConstraint& c, int axis, int motion, float low, float high) {
  switch (motion) {
    case ConfigurableJoint::Locked:
      c.setLimit(axis, 0, 0);
      break;
    case ConfigurableJoint::Limited:
      c.setLimit(axis, low, high);
      break;
    // Bullet treats a lower limit above the upper one as no limit. Motion values outside the enum
    // end up here too.
    default:
      c.setLimit(axis, 1, -1);
      break;
  }
}
}  // namespace

void ConfigurableJoint::DescribeFields(Fields& f) {
  Joint::DescribeFields(f);
  f("secondaryAxis", secondaryAxis)("xMotion", xMotion)("yMotion", yMotion)("zMotion", zMotion)(
      "angularXMotion", angularXMotion)("angularYMotion", angularYMotion)(
      "angularZMotion", angularZMotion)("linearLimit", linearLimit)(
      "lowAngularXLimit", lowAngularXLimit)("highAngularXLimit", highAngularXLimit)(
      "angularYLimit", angularYLimit)("angularZLimit", angularZLimit)(
      "angularXDriveSpring", angularXDriveSpring)("angularXDriveDamper", angularXDriveDamper)(
      "targetAngleX", targetAngleX)("targetAngularVelocityX", targetAngularVelocityX)(
      "maxMotorTorqueX", maxMotorTorqueX);
}

void ConfigurableJoint::Configure(JointConstraint& c) {
  // Without the floor, -0.5 would give low 0.5 and high -0.5, which Bullet reads as a free axis;
  // now it locks.
  float limit = std::max(0.0f, linearLimit);
  SetMotion(c, 0, xMotion, -limit, limit);
  SetMotion(c, 1, yMotion, -limit, limit);
  SetMotion(c, 2, zMotion, -limit, limit);
  SetMotion(c, 3, angularXMotion, lowAngularXLimit * kDegToRad, highAngularXLimit * kDegToRad);
  // A limit of 120 becomes 89 and -5 becomes 0 before the conversion to radians.
  float y = std::clamp(angularYLimit, 0.0f, kBelowRightAngle) * kDegToRad;
  float z = std::clamp(angularZLimit, 0.0f, kBelowRightAngle) * kDegToRad;
  SetMotion(c, 4, angularYMotion, -y, y);
  SetMotion(c, 5, angularZMotion, -z, z);
  // Either value alone turns the spring on. The off state is passed as well, because a live
  // constraint may still have it on from an earlier run.
  bool drive = angularXDriveSpring > 0.0f || angularXDriveDamper > 0.0f;
  c.enableSpring(3, drive);
  if (drive) {
    c.setStiffness(3, angularXDriveSpring);
    c.setDamping(3, angularXDriveDamper);
    c.setEquilibriumPoint(3, targetAngleX * kDegToRad);
  }
  bool motor = maxMotorTorqueX > 0.0f;
  c.enableMotor(3, motor);
  if (motor) {
    c.setTargetVelocity(3, targetAngularVelocityX * kDegToRad);
    c.setMaxMotorForce(3, maxMotorTorqueX);
  }
}

float ConfigurableJoint::angleX() const {
  auto* c = constraint();
  if (!c) return 0.0f;
  // getAngle returns a cached value, so the cache is refreshed from the bodies' current poses
  // first.
  c->calculateTransforms();
  return c->getAngle(0) * kRadToDeg;
}

}  // namespace engine
