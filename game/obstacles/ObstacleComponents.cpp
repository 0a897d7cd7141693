/*
 * Binds each obstacle component type to the name by which it is registered, in one call on the
 * registry passed in.
 */
#include "game/obstacles/ObstacleComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/obstacles/CarryRigidBodies.h"
#include "game/obstacles/ConveyorPlatform.h"
#include "game/obstacles/IceFloor.h"
#include "game/obstacles/MovingPlatform.h"
#include "game/obstacles/ParentOnCollision.h"
#include "game/obstacles/Pendulum.h"
#include "game/obstacles/RiderState.h"
#include "game/obstacles/RotatingObstacle.h"
#include "game/obstacles/RotatingPlatform.h"
#include "game/obstacles/SlideSurface.h"
#include "game/obstacles/UpDownObstacle.h"

namespace game {

// The strings are what scene files refer to, so they have to stay in step with those files even if
// a class is renamed.
void RegisterObstacleComponents(engine::ComponentRegistry& registry) {
  registry.Register<MovingPlatform>("MovingPlatform");
  registry.Register<UpDownObstacle>("UpDownObstacle");
  registry.Register<Pendulum>("Pendulum");
  registry.Register<RotatingObstacle>("RotatingObstacle");
  registry.Register<RotatingPlatform>("RotatingPlatform");
  registry.Register<CarryRigidBodies>("CarryRigidBodies");
  registry.Register<ParentOnCollision>("ParentOnCollision");
  registry.Register<ConveyorPlatform>("ConveyorPlatform");
  registry.Register<IceFloor>("IceFloor");
  registry.Register<SlideSurface>("SlideSurface");
  // RiderState belongs on characters, not on obstacles: the carrier, belt and ice look it up on
  // the rider to enter or leave their effect.
  registry.Register<RiderState>("RiderState");
}

}  // namespace game
