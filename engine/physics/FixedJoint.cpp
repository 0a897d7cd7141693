#include "engine/physics/FixedJoint.h"

#include <btBulletDynamicsCommon.h>

namespace engine {

void FixedJoint::Configure(btGeneric6DofSpring2Constraint& constraint) {
  constraint.setLinearLowerLimit(btVector3(0, 0, 0));
  constraint.setLinearUpperLimit(btVector3(0, 0, 0));
  constraint.setAngularLowerLimit(btVector3(0, 0, 0));
  constraint.setAngularUpperLimit(btVector3(0, 0, 0));
}

}  // namespace engine
