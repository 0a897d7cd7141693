#pragma once

#include "engine/physics/Joint.h"

namespace engine {

// The part of a fully configurable joint that swinging and swaying obstacles use: each linear
// and angular axis locked, limited or free, limits, and a spring drive and motor about X.
class ConfigurableJoint : public Joint {
 public:
  enum Motion { Locked = 0, Limited = 1, Free = 2 };

  void DescribeFields(Fields& f) override;
  // Applies field changes made in code to a live joint.
  void Apply() { Reconfigure(); }

  Vec3 secondaryAxis{0.0f, 1.0f, 0.0f};
  int xMotion = Free;
  int yMotion = Free;
  int zMotion = Free;
  int angularXMotion = Free;
  int angularYMotion = Free;
  int angularZMotion = Free;
  float linearLimit = 0.0f;       // metres either way on limited axes
  float lowAngularXLimit = 0.0f;  // degrees
  float highAngularXLimit = 0.0f;
  float angularYLimit = 0.0f;  // degrees either way, below 90
  float angularZLimit = 0.0f;
  float angularXDriveSpring = 0.0f;  // torque per radian towards targetAngleX
  float angularXDriveDamper = 0.0f;
  float targetAngleX = 0.0f;            // degrees
  float targetAngularVelocityX = 0.0f;  // degrees per second, with maxMotorTorqueX > 0
  float maxMotorTorqueX = 0.0f;

  float angleX() const;

 protected:
  void Configure(JointConstraint& constraint) override;
  Vec3 SecondaryAxis() const override { return secondaryAxis; }
};

}  // namespace engine
