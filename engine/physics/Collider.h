#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
// The Bullet side, defined in ColliderInternal.h.
struct ColliderBullet;
struct ColliderShape;

inline constexpr float kDefaultFriction = 0.6f;
inline constexpr float kDefaultBounciness = 0.0f;

// A shape on an object. Colliders on a Rigidbody's object and on its children form the body's
// compound; colliders with no body above them are static. Triggers never push anything: they
// report overlaps (OnTriggerEnter/Stay/Exit) instead. The layer matrix and queries see a compound
// on its body's layer (triggers keep their own). Shapes are built for the object's scale
// when placed and rebuilt when the scale of a static collider's object or of a body changes.
class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void DescribeFields(Fields& f) override;

  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);
  // Offset of the shape in the object's own space.
  Vec3 center() const { return center_; }
  void SetCenter(Vec3 center);

  // Contact material. Bullet multiplies the values of the two colliders that touch; a compound
  // body uses the material of its first collider.
  float friction() const { return friction_; }
  void SetFriction(float friction);
  float bounciness() const { return bounciness_; }
  void SetBounciness(float bounciness);
  void ResetMaterial();

  // The body this collider moves with, if any.
  Rigidbody* attachedRigidbody() const { return body_; }
  // Placed in a world (it has a valid shape there).
  bool inWorld() const { return placed_; }
  PhysicsWorld* world() const { return world_; }
  uint64_t serial() const { return serial_; }

 protected:
  // The shape for the object's current scale (absolute values); empty, with `error` set, when the
  // collider's data cannot make one. Each kind builds it in its source, with ColliderInternal.h.
  virtual ColliderShape CreateShape(Vec3 scale, std::string& error) = 0;
  // Triangle meshes can be static or kinematic but cannot move with a dynamic body.
  virtual bool StaticOnly() const { return false; }
  // Shape data changed: the world rebuilds it.
  void ShapeChanged();
  // Logs a refused value naming the object.
  void Refuse(const std::string& what);

 private:
  friend class PhysicsWorldInternal;
  bool isTrigger_ = false;
  Vec3 center_{0.0f};
  float friction_ = kDefaultFriction;
  float bounciness_ = kDefaultBounciness;

  // World state, owned by the world (PhysicsWorldInternal).
  PhysicsWorld* world_ = nullptr;
  uint64_t serial_ = 0;
  bool dirty_ = false;
  bool placed_ = false;
  Rigidbody* body_ = nullptr;
  std::unique_ptr<ColliderBullet> bullet_;
  Vec3 offsetPosition_{0.0f};  // from the body's (or own) object frame
  Quat offsetRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 builtScale_{1.0f};
  uint64_t stamp_ = 0;
  int layer_ = 0;
};

}  // namespace engine
