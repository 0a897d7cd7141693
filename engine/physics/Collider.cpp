/*
 * Holds a collider's settings and keeps the physics world informed of them. Enabling registers the
 * collider, disabling or destroying it takes it out, and a setter that accepts a value ends in
 * ShapeChanged. All of this hinges on world_, which the world side owns: while it is null, setters
 * only store the value for a later placement. A setter given a bad value logs it through Refuse
 * and leaves the field as it was.
 */
#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/ColliderInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldInternal.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

Collider::Collider() : bullet_(std::make_unique<ColliderBullet>()) {}

// The derived class is already gone here, so CreateShape and StaticOnly of the concrete kind can
// no longer be reached.
Collider::~Collider() {
  if (world_) PhysicsWorldInternal::Of(*world_).RemoveCollider(*this, false);
}

void Collider::DescribeFields(Fields& f) {
  f("isTrigger", isTrigger_)("center", center_)("friction", friction_)("bounciness", bounciness_);
}

void Collider::OnEnable() {
  // center_ is also exposed by DescribeFields, which checks nothing, so SetCenter's test is
  // repeated before the world reads the value.
  if (!IsFinite(center_)) {
    Refuse("center must be finite");
    center_ = Vec3(0.0f);
  }
  if (PhysicsWorld* world = PhysicsWorld::Of(gameObject()))
    PhysicsWorldInternal::Of(*world).AddCollider(*this);
}

void Collider::OnDisable() {
  if (world_) PhysicsWorldInternal::Of(*world_).RemoveCollider(*this);
}

void Collider::OnDestroy() {
  // Destroyed on its own: exits are delivered while the collider still belongs to its object.
  if (gameObject().destroying()) return;
  // The world is found through the scene instead of world_, so the call is made even when world_
  // is already null.
  Scene* scene = gameObject().scene();
  if (PhysicsWorld* world = scene ? scene->FindExtension<PhysicsWorld>() : nullptr) {
    PhysicsWorldInternal::Of(*world).ColliderDestroyed(*this);
  }
}

void Collider::SetIsTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  ShapeChanged();
}

void Collider::SetCenter(Vec3 center) {
  if (!IsFinite(center)) {
    Refuse("center must be finite");
    return;
  }
  center_ = center;
  ShapeChanged();
}

void Collider::SetFriction(float friction) {
  // NaN < 0 is false, so only the finite test catches NaN. There is no upper bound.
  if (!std::isfinite(friction) || friction < 0) {
    Refuse("friction must be finite and not negative");
    return;
  }
  friction_ = friction;
  ShapeChanged();
}

void Collider::SetBounciness(float bounciness) {
  if (!std::isfinite(bounciness) || bounciness < 0) {
    Refuse("bounciness must be finite and not negative");
    return;
  }
  bounciness_ = bounciness;
  ShapeChanged();
}

void Collider::ResetMaterial() {
  friction_ = kDefaultFriction;
  bounciness_ = kDefaultBounciness;
  ShapeChanged();
}

void Collider::ShapeChanged() {
  if (world_) PhysicsWorldInternal::Of(*world_).ColliderChanged(*this);
}

void Collider::Refuse(const std::string& what) {
  // An object being destroyed is not asked for its path or app; with no current app either, the
  // message is dropped.
  std::string where = destroying() ? std::string("?") : gameObject().Path();
  if (App* app = destroying() ? App::currentOrNull() : &this->app()) {
    app->log().Error("physics: collider on \"" + where + "\" refused: " + what);
  }
}

}  // namespace engine
