#pragma once

#include "engine/physics/Joint.h"

namespace engine {

struct JointLimits {
  float min = 0.0f;  // degrees
  float max = 0.0f;
};

struct JointMotor {
  float targetVelocity = 0.0f;  // degrees per second
  float force = 0.0f;           // the most torque it may use
};

struct JointSpring {
  float spring = 0.0f;          // torque per radian away from the target
  float damper = 0.0f;          // torque per radian per second
  float targetPosition = 0.0f;  // degrees
};

// Turns about `axis` only.
class HingeJoint : public Joint {
 public:
  void DescribeFields(Fields& f) override;

  bool useLimits() const { return useLimits_; }
  void SetUseLimits(bool on);
  JointLimits limits() const { return limits_; }
  void SetLimits(JointLimits limits);
  bool useMotor() const { return useMotor_; }
  void SetUseMotor(bool on);
  JointMotor motor() const { return motor_; }
  void SetMotor(JointMotor motor);
  bool useSpring() const { return useSpring_; }
  void SetUseSpring(bool on);
  JointSpring spring() const { return spring_; }
  void SetSpring(JointSpring spring);

  // Degrees the body has turned about the axis since the joint was made.
  float angle() const;
  // Degrees per second about the axis, relative to the connected body.
  float velocity() const;

 protected:
  void Configure(JointConstraint& constraint) override;

 private:
  bool useLimits_ = false;
  JointLimits limits_;
  bool useMotor_ = false;
  JointMotor motor_;
  bool useSpring_ = false;
  JointSpring spring_;
};

}  // namespace engine
