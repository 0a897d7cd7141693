#pragma once

#include "engine/physics/Joint.h"

namespace engine {

// Pulls the two anchors together with a damped spring once their distance leaves
// [minDistance, maxDistance]; turning is free.
class SpringJoint : public Joint {
 public:
  void DescribeFields(Fields& f) override;

  float spring = 10.0f;  // force per metre of stretch
  float damper = 0.2f;   // force per metre per second
  float minDistance = 0.0f;
  float maxDistance = 0.0f;

  // Distance between the two anchors at the last step.
  float currentDistance() const { return currentDistance_; }

 protected:
  void Configure(JointConstraint&) override {}
  bool UsesConstraint() const override { return false; }
  void ApplyForces(Rigidbody& own, Rigidbody* connected, Vec3 worldAnchor,
                   Vec3 worldConnectedAnchor) override;

 private:
  float currentDistance_ = 0.0f;
};

}  // namespace engine
