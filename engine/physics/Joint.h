#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
// The Bullet side, defined in JointInternal.h.
struct JointConstraint;

// Ties the Rigidbody on its object to a connected body, or to the world when there is none.
// `anchor` is in the object's space; with autoConfigureConnectedAnchor the connected side is
// anchored where the joint stood when it was made, so it starts without strain.
class Joint : public Component {
 public:
  Joint();
  ~Joint() override;

  void OnEnable() override;
  void OnDisable() override;
  void DescribeFields(Fields& f) override;

  Rigidbody* body() const;
  Rigidbody* connectedBody() const;
  // Takes effect at the next step; null ties the body to the world where it stands then.
  void SetConnectedBody(Rigidbody* body);
  Vec3 anchor() const { return anchor_; }
  void SetAnchor(Vec3 local);
  Vec3 connectedAnchor() const { return connectedAnchor_; }
  void SetConnectedAnchor(Vec3 anchor);
  bool autoConfigureConnectedAnchor() const { return autoConfigure_; }
  void SetAutoConfigureConnectedAnchor(bool on);
  // The joint's main axis in the object's space.
  Vec3 axis() const { return axis_; }
  void SetAxis(Vec3 local);
  bool enableCollision() const { return enableCollision_; }
  void SetEnableCollision(bool on);
  // A constraint is in the world: both bodies are simulated.
  bool active() const { return constraint_ != nullptr || (world_ && forcesActive_); }

 protected:
  // Sets limits, motors and springs of the constraint (axis 0..2 linear, 3..5 angular; the
  // joint's axis is angular axis 3). Each kind configures it in its source, with JointInternal.h.
  virtual void Configure(JointConstraint& constraint) = 0;
  // Joints that act by forces instead of a constraint.
  virtual bool UsesConstraint() const { return true; }
  virtual void ApplyForces(Rigidbody& /*own*/, Rigidbody* /*connected*/, Vec3 /*worldAnchor*/,
                           Vec3 /*worldConnectedAnchor*/) {}
  virtual Vec3 SecondaryAxis() const;
  JointConstraint* constraint() const { return constraint_.get(); }
  // Limits or drives changed: reconfigure at once when live.
  void Reconfigure();
  void Changed();

 private:
  friend class PhysicsWorldInternal;
  ObjectRef connectedObject_;
  Ref<Component> connected_;
  bool connectedResolved_ = false;
  Vec3 anchor_{0.0f};
  Vec3 connectedAnchor_{0.0f};
  bool autoConfigure_ = true;
  Vec3 axis_{1.0f, 0.0f, 0.0f};
  bool enableCollision_ = false;

  // World state, owned by the world (PhysicsWorldInternal).
  PhysicsWorld* world_ = nullptr;
  std::unique_ptr<JointConstraint> constraint_;
  bool dirty_ = false;
  bool forcesActive_ = false;
  Vec3 worldConnectedAnchor_{0.0f};  // where the connected side is anchored (world, no body)
  bool connectedAnchorFixed_ = false;
};

}  // namespace engine
