#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/ForceMode.h"

namespace engine {

class Collider;
class Joint;
class PhysicsWorld;
// The Bullet side, defined in RigidbodyInternal.h.
struct RigidbodyBullet;

// A simulated body. Its pose follows the object's Transform: game code that moves the object
// teleports the body, and every step writes the body's pose back.
class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  void OnEnable() override;
  void OnDisable() override;
  void DescribeFields(Fields& f) override;

  float mass() const { return mass_; }
  void SetMass(float mass);
  float drag() const { return drag_; }
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float angularDrag);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool use);
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool kinematic);
  int constraints() const { return constraints_; }
  void SetConstraints(int constraints);
  bool freezeRotation() const { return (constraints_ & kFreezeRotation) == kFreezeRotation; }
  void SetFreezeRotation(bool freeze);
  // In the object's own space; the body turns about this point.
  Vec3 centerOfMass() const { return centerOfMass_; }
  void SetCenterOfMass(Vec3 local);
  Vec3 worldCenterOfMass() const;
  bool continuousCollision() const { return continuousCollision_; }
  void SetContinuousCollision(bool on);

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  // Radians per second.
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 w);
  Vec3 GetPointVelocity(Vec3 worldPoint) const;

  // The body's pose (the object's origin), which the Transform receives after each step.
  Vec3 position() const;
  Quat rotation() const;
  // Teleports the body (and its object).
  void SetPosition(Vec3 p);
  void SetRotation(Quat q);
  // Kinematic bodies: reach this pose by the end of the next step, moving (and carrying) what
  // they touch on the way. Dynamic bodies are teleported.
  void MovePosition(Vec3 p);
  void MoveRotation(Quat q);

  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  // Pushes away from `position`, fading linearly to nothing at `radius` (0: no fading); the
  // direction is taken from a point `upwardsModifier` below the explosion, which lifts bodies.
  void AddExplosionForce(float force, Vec3 position, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();

  bool inWorld() const { return inWorld_; }
  PhysicsWorld* world() const { return world_; }
  const std::vector<Collider*>& attachedColliders() const { return colliders_; }

 private:
  friend class PhysicsWorldInternal;
  bool Check(bool ok, const char* what) const;
  void Structural();  // a change that needs the body rebuilt
  void Reconfigure();
  Vec3 MaskLinear(Vec3 v) const;
  Vec3 MaskAngular(Vec3 v) const;

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  int constraints_ = kFreezeNone;
  Vec3 centerOfMass_{0.0f};
  bool continuousCollision_ = false;

  // World state, owned by the world (PhysicsWorldInternal).
  std::unique_ptr<RigidbodyBullet> bullet_;
  std::vector<Collider*> colliders_;       // attached solid colliders, by serial
  std::vector<Collider*> childColliders_;  // compound child index -> collider
  PhysicsWorld* world_ = nullptr;
  uint64_t serial_ = 0;
  bool dirty_ = false;
  bool inWorld_ = false;
  Vec3 comShift_{0.0f};  // centre of mass in the object's frame, scaled
  uint64_t stamp_ = 0;
  int layer_ = 0;
  Vec3 builtScale_{1.0f};
  bool hasMovePosition_ = false;
  bool hasMoveRotation_ = false;
  bool movedThisStep_ = false;
  Vec3 movePosition_{0.0f};
  Quat moveRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 preStepVelocity_{0.0f};
};

}  // namespace engine
