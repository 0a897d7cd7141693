#pragma once

// The Bullet side of a joint. Only the engine/physics sources include it; users see Joint.h and
// the concrete joints' headers.

#include <btBulletDynamicsCommon.h>

#include "engine/physics/Joint.h"

namespace engine {

// Every joint kind configures the same six-axis constraint (axes 0..2 linear, 3..5 angular; the
// joint's axis is angular axis 3).
struct JointConstraint : btGeneric6DofSpring2Constraint {
  using btGeneric6DofSpring2Constraint::btGeneric6DofSpring2Constraint;
};

}  // namespace engine
