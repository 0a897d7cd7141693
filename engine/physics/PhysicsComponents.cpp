/*
 * Ties the engine's concrete physics component types to the strings a ComponentRegistry knows them
 * by, through a single function that startup code can call with its registry.
 */
#include "engine/physics/PhysicsComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/ConfigurableJoint.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/SpringJoint.h"

namespace engine {

void RegisterPhysicsComponents(ComponentRegistry& registry) {
  // The string is separate from the C++ class name: rename a class and its string must stay, or
  // files that use it stop matching.
  registry.Register<Rigidbody>("Rigidbody");
  registry.Register<BoxCollider>("BoxCollider");
  registry.Register<SphereCollider>("SphereCollider");
  registry.Register<CapsuleCollider>("CapsuleCollider");
  registry.Register<MeshCollider>("MeshCollider");
  registry.Register<FixedJoint>("FixedJoint");
  registry.Register<HingeJoint>("HingeJoint");
  registry.Register<SpringJoint>("SpringJoint");
  registry.Register<ConfigurableJoint>("ConfigurableJoint");
}

}  // namespace engine
