#pragma once

// The Bullet side of a body. Only the engine/physics sources include it; users see Rigidbody.h.

#include <memory>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/Rigidbody.h"

namespace engine {

struct RigidbodyBullet {
  explicit RigidbodyBullet(float mass);

  btEmptyShape empty;  // the shape of a body with no collider; declared before the body
  btRigidBody body;
  std::unique_ptr<btCompoundShape> compound;  // several colliders, or one off the body's origin
};

}  // namespace engine
