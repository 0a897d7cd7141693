/*
 * Accessors that reach the hit's body, object and transform through its collider; only rigidbody()
 * accepts a hit without one.
 */
#include "engine/physics/RaycastHit.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"

namespace engine {

Rigidbody* RaycastHit::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}

GameObject& RaycastHit::gameObject() const {
  return collider->gameObject();
}

Transform& RaycastHit::transform() const {
  return collider->transform();
}

}  // namespace engine
