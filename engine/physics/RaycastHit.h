/*
 * Result record of a physics query, plus the choice of whether triggers count. Default values mean
 * no hit: the collider pointer is null and borrowed, not owned.
 */
#pragma once

#include "engine/core/Math.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

// Whether a query sees trigger colliders.
enum class QueryTriggers {
  UseGlobal,  // PhysicsSettings::queriesHitTriggers
  Ignore,
  Collide,
};

struct RaycastHit {
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  float distance = 0.0f;
  Collider* collider = nullptr;

  Rigidbody* rigidbody() const;
  GameObject& gameObject() const;
  Transform& transform() const;
};

}  // namespace engine
