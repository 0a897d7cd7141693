#pragma once

#include "engine/physics/Joint.h"

namespace engine {

// Holds the body at its pose relative to the connected body (or the world).
class FixedJoint : public Joint {
 protected:
  void Configure(JointConstraint& constraint) override;
};

}  // namespace engine
