/*
 * Locks all six axes of the shared constraint: equal lower and upper limits of zero leave no
 * freedom to move.
 */
#include "engine/physics/FixedJoint.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/JointInternal.h"

namespace engine {

void FixedJoint::Configure(JointConstraint& constraint) {
  constraint.setLinearLowerLimit(btVector3(0, 0, 0));
  constraint.setLinearUpperLimit(btVector3(0, 0, 0));
  constraint.setAngularLowerLimit(btVector3(0, 0, 0));
  constraint.setAngularUpperLimit(btVector3(0, 0, 0));
}

}  // namespace engine
