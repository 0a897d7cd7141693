#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

struct ContactPoint {
  Vec3 point{0.0f};
  // Points away from the other collider, towards this one.
  Vec3 normal{0.0f};
  float separation = 0.0f;  // negative while penetrating
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// One side's view of a contact between two colliders, as delivered to OnCollisionEnter/Stay/Exit.
// Valid only during the call.
class Collision {
 public:
  Collider* collider = nullptr;        // the other collider
  Collider* thisCollider = nullptr;    // ours
  Rigidbody* rigidbody = nullptr;      // the other collider's body, if any
  std::vector<ContactPoint> contacts;  // empty on exit
  // Velocity of the other side relative to ours, as they met (before the step solved the contact).
  Vec3 relativeVelocity{0.0f};
  // Total impulse the step applied to resolve the contact, along the contact normals.
  Vec3 impulse{0.0f};

  GameObject& gameObject() const;  // the other collider's object
  Transform& transform() const;
  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint& GetContact(int index) const {
    return contacts.at(static_cast<size_t>(index));
  }
};

}  // namespace engine
