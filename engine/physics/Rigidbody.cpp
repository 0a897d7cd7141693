/*
 * Keeps a body's settings and passes them, with velocities and forces, to a btRigidBody that
 * exists from construction on, so it can be set up before any world holds it. OnEnable registers
 * the body with its scene's world; OnDisable and the destructor take it out. Some setters write to
 * Bullet at once, others store the value and report the change to the world through Structural or
 * Reconfigure. Bullet's pose sits at the centre of mass while the Transform's sits at the object's
 * origin, and comShift_ converts between them. Floats that are not finite are logged and refused
 * by the setters.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "engine/core/App.h"
#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldInternal.h"
#include "engine/physics/RigidbodyInternal.h"

namespace engine {

using physics_detail::ToBt;
using physics_detail::ToQuat;
using physics_detail::ToVec;

namespace {
bool Finite(float v) {
  return std::isfinite(v);
}
}  // namespace

// The inertia is that of a solid unit cube, m(1 + 1)/12 = m/6 on each axis, so a body without a
// collider can still turn. The null argument means no motion state: poses are read and written on
// the body directly.
RigidbodyBullet::RigidbodyBullet(float mass)
    : body(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &empty,
                                                    btVector3(mass / 6, mass / 6, mass / 6))) {}

Rigidbody::Rigidbody() : bullet_(std::make_unique<RigidbodyBullet>(mass_)) {}

// The world's lists hold raw pointers, so a body that is still registered must leave them before
// its memory goes.
Rigidbody::~Rigidbody() {
  if (world_) PhysicsWorldInternal::Of(*world_).RemoveBody(*this);
}

void Rigidbody::DescribeFields(Fields& f) {
  f("mass", mass_)("drag", drag_)("angularDrag", angularDrag_)("useGravity", useGravity_)(
      "isKinematic", isKinematic_)("constraints", constraints_)("centerOfMass", centerOfMass_)(
      "continuousCollision", continuousCollision_);
}

// Returns ok, so callers can bail out or substitute a value. While the component is being
// destroyed it does not touch its object or app: the path becomes "?" and the log is that of the
// current app, if there is one.
bool Rigidbody::Check(bool ok, const char* what) const {
  if (ok) return true;
  std::string where = destroying() ? std::string("?") : gameObject().Path();
  if (App* app = destroying() ? App::currentOrNull() : &this->app()) {
    app->log().Error("physics: " + std::string(what) + " on \"" + where + "\" refused");
  }
  return false;
}

// Each value tested here falls back to its default when bad, and the body is still registered.
// This has to come before AddBody: Bullet takes a mass of 0 to mean a static body, so such a mass
// becomes 1 first.
void Rigidbody::OnEnable() {
  // Values from a scene file arrive unchecked.
  if (!Check(Finite(mass_) && mass_ > 0.0f, "mass must be positive")) mass_ = 1.0f;
  if (!Check(Finite(drag_) && drag_ >= 0.0f, "drag must not be negative")) drag_ = 0.0f;
  if (!Check(Finite(angularDrag_) && angularDrag_ >= 0.0f, "angular drag must not be negative")) {
    angularDrag_ = 0.05f;
  }
  if (!Check(IsFinite(centerOfMass_), "centre of mass must be finite")) centerOfMass_ = Vec3(0);
  if (PhysicsWorld* world = PhysicsWorld::Of(gameObject()))
    PhysicsWorldInternal::Of(*world).AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (world_) PhysicsWorldInternal::Of(*world_).RemoveBody(*this);
}

void Rigidbody::Structural() {
  if (world_) PhysicsWorldInternal::Of(*world_).BodyChanged(*this);
}

// Unlike Structural, this does nothing for a body that is registered but not yet in the Bullet
// world.
void Rigidbody::Reconfigure() {
  if (world_ && inWorld_) {
    PhysicsWorldInternal::Of(*world_).BodyChanged(*this);
  }
}

void Rigidbody::SetMass(float mass) {
  if (!Check(Finite(mass) && mass > 0.0f, "mass must be positive")) return;
  mass_ = mass;
  // A kinematic body only records the new mass; its Bullet mass and inertia stay as they are.
  if (!isKinematic_) {
    btVector3 inertia(0, 0, 0);
    btCollisionShape* shape = bullet_->body.getCollisionShape();
    // The empty shape has no volume to compute an inertia from, so the constructor's unit cube is
    // used again: mass 12 gives 2 on each axis.
    if (shape == &bullet_->empty) {
      inertia.setValue(mass / 6, mass / 6, mass / 6);
    } else {
      shape->calculateLocalInertia(mass, inertia);
    }
    bullet_->body.setMassProps(mass, inertia);
    // setMassProps changes only the local inertia; without this call the world-space tensor would
    // keep the old value until it is next refreshed.
    bullet_->body.updateInertiaTensor();
  }
}

void Rigidbody::SetDrag(float drag) {
  if (!Check(Finite(drag) && drag >= 0.0f, "drag must not be negative")) return;
  drag_ = drag;
  Reconfigure();
}

void Rigidbody::SetAngularDrag(float angularDrag) {
  if (!Check(Finite(angularDrag) && angularDrag >= 0.0f, "angular drag must not be negative")) {
    return;
  }
  angularDrag_ = angularDrag;
  Reconfigure();
}

void Rigidbody::SetUseGravity(bool use) {
  useGravity_ = use;
  // Without a world the default gravity stands in, so the flag still has an effect on the Bullet
  // body.
  Vec3 g = world_ ? world_->gravity() : Vec3(0, -9.81f, 0);
  bullet_->body.setGravity(use ? ToBt(g) : btVector3(0, 0, 0));
  // A sleeping body would otherwise hang in place after gravity is switched on.
  if (inWorld_) bullet_->body.activate(true);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  // Pending move targets belong to the mode being left and must not be acted on after the switch.
  hasMovePosition_ = false;
  hasMoveRotation_ = false;
  Structural();
}

void Rigidbody::SetConstraints(int constraints) {
  // Bits outside kFreezeAll are dropped. Each frozen axis gets a factor of 0 and each free one 1,
  // so freezing only X gives a linear factor of (0, 1, 1).
  constraints_ = constraints & kFreezeAll;
  int c = constraints_;
  bullet_->body.setLinearFactor(btVector3((c & kFreezePositionX) ? 0 : 1,
                                          (c & kFreezePositionY) ? 0 : 1,
                                          (c & kFreezePositionZ) ? 0 : 1));
  bullet_->body.setAngularFactor(btVector3((c & kFreezeRotationX) ? 0 : 1,
                                           (c & kFreezeRotationY) ? 0 : 1,
                                           (c & kFreezeRotationZ) ? 0 : 1));
  // The factors must be set first, because the masks read them back from Bullet. This removes
  // motion the body already has along axes that are now frozen; the factors alone only stop new
  // forces and impulses.
  bullet_->body.setLinearVelocity(ToBt(MaskLinear(ToVec(bullet_->body.getLinearVelocity()))));
  bullet_->body.setAngularVelocity(ToBt(MaskAngular(ToVec(bullet_->body.getAngularVelocity()))));
  // One frozen rotation axis is enough to turn the gyroscopic term off.
  if (c & kFreezeRotation) {
    bullet_->body.setFlags(bullet_->body.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
  } else {
    bullet_->body.setFlags(bullet_->body.getFlags() | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
  }
}

void Rigidbody::SetFreezeRotation(bool freeze) {
  // Clearing removes all the rotation bits, including single axes frozen earlier through
  // SetConstraints; position bits are kept.
  SetConstraints(freeze ? (constraints_ | kFreezeRotation) : (constraints_ & ~kFreezeRotation));
}

void Rigidbody::SetCenterOfMass(Vec3 local) {
  if (!Check(IsFinite(local), "centre of mass must be finite")) return;
  centerOfMass_ = local;
  Structural();
}

Vec3 Rigidbody::worldCenterOfMass() const {
  return ToVec(bullet_->body.getCenterOfMassPosition());
}

void Rigidbody::SetContinuousCollision(bool on) {
  continuousCollision_ = on;
  Reconfigure();
}

Vec3 Rigidbody::MaskLinear(Vec3 v) const {
  return v * ToVec(bullet_->body.getLinearFactor());
}

Vec3 Rigidbody::MaskAngular(Vec3 w) const {
  return w * ToVec(bullet_->body.getAngularFactor());
}

Vec3 Rigidbody::velocity() const {
  return ToVec(bullet_->body.getLinearVelocity());
}

void Rigidbody::SetVelocity(Vec3 v) {
  if (!Check(IsFinite(v), "velocity that is not finite")) return;
  if (isKinematic_) return;
  bullet_->body.setLinearVelocity(ToBt(MaskLinear(v)));
  if (inWorld_) bullet_->body.activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  return ToVec(bullet_->body.getAngularVelocity());
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
  if (!Check(IsFinite(w), "angular velocity that is not finite")) return;
  if (isKinematic_) return;
  bullet_->body.setAngularVelocity(ToBt(MaskAngular(w)));
  if (inWorld_) bullet_->body.activate(true);
}

// Linear velocity plus spin crossed with the arm from the centre of mass, which is why the centre
// is subtracted first. A point that is not finite gives zero and no log entry.
Vec3 Rigidbody::GetPointVelocity(Vec3 worldPoint) const {
  if (!IsFinite(worldPoint)) return Vec3(0.0f);
  return ToVec(bullet_->body.getVelocityInLocalPoint(ToBt(worldPoint) -
                                                     bullet_->body.getCenterOfMassPosition()));
}

Vec3 Rigidbody::position() const {
  if (!inWorld_) return transform().position();
  // Steps back from the centre of mass to the object's origin in the body's own frame. With
  // comShift_ (0, 1, 0) and no rotation, a body at (0, 5, 0) reports (0, 4, 0).
  btTransform pose = bullet_->body.getWorldTransform() *
                     btTransform(btQuaternion::getIdentity(), ToBt(-comShift_));
  return ToVec(pose.getOrigin());
}

Quat Rigidbody::rotation() const {
  if (!inWorld_) return transform().rotation();
  return ToQuat(bullet_->body.getWorldTransform().getRotation());
}

void Rigidbody::SetPosition(Vec3 p) {
  if (!Check(IsFinite(p), "position that is not finite")) return;
  transform().SetPosition(p);
  if (world_) {
    btTransform pose = bullet_->body.getWorldTransform();
    // The inverse of position(): the shift is turned by the current rotation before it is added,
    // so the object's origin lands exactly on p.
    pose.setOrigin(ToBt(p) + pose.getBasis() * ToBt(comShift_));
    bullet_->body.setWorldTransform(pose);
    // Bullet keeps a second pose for interpolation; left at the old place, it would disagree with
    // the teleported one.
    bullet_->body.setInterpolationWorldTransform(pose);
    if (inWorld_) bullet_->body.activate(true);
    PhysicsWorldInternal::Of(*world_).BodyTeleported(*this);
  }
}

void Rigidbody::SetRotation(Quat q) {
  if (!Check(IsFinite(q), "rotation that is not finite")) return;
  transform().SetRotation(q);
  if (world_) {
    // Read before the new pose is written, so the object turns about its own origin, not about its
    // centre of mass; the centre is then placed again with the new rotation.
    Vec3 origin = position();
    btTransform pose(ToBt(glm::normalize(q)), ToBt(origin));
    pose.setOrigin(pose.getOrigin() + pose.getBasis() * ToBt(comShift_));
    bullet_->body.setWorldTransform(pose);
    bullet_->body.setInterpolationWorldTransform(pose);
    if (inWorld_) bullet_->body.activate(true);
    PhysicsWorldInternal::Of(*world_).BodyTeleported(*this);
  }
}

void Rigidbody::MovePosition(Vec3 p) {
  if (!Check(IsFinite(p), "position that is not finite")) return;
  if (!isKinematic_) {
    SetPosition(p);
    return;
  }
  // Only stored here, nothing moves yet. A second call before the target is used replaces the
  // first.
  movePosition_ = p;
  hasMovePosition_ = true;
}

void Rigidbody::MoveRotation(Quat q) {
  if (!Check(IsFinite(q), "rotation that is not finite")) return;
  if (!isKinematic_) {
    SetRotation(q);
    return;
  }
  moveRotation_ = glm::normalize(q);
  hasMoveRotation_ = true;
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (!Check(IsFinite(force), "force that is not finite")) return;
  if (isKinematic_) return;
  switch (mode) {
    case ForceMode::Force:
      bullet_->body.applyCentralForce(ToBt(force));
      break;
    case ForceMode::Impulse:
      bullet_->body.applyCentralImpulse(ToBt(force));
      break;
    case ForceMode::VelocityChange:
      // Bullet's force and impulse calls apply the linear factor themselves, but setLinearVelocity
      // does not, so frozen axes are masked by hand. Mass plays no part in this mode.
      bullet_->body.setLinearVelocity(bullet_->body.getLinearVelocity() + ToBt(MaskLinear(force)));
      break;
  }
  if (inWorld_) bullet_->body.activate(true);
}

void Rigidbody::AddRelativeForce(Vec3 force, ForceMode mode) {
  // Turns the force from the body's frame into world space; AddForce does the checking.
  AddForce(rotation() * force, mode);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  if (!Check(IsFinite(torque), "torque that is not finite")) return;
  if (isKinematic_) return;
  switch (mode) {
    case ForceMode::Force:
      bullet_->body.applyTorque(ToBt(torque));
      break;
    case ForceMode::Impulse:
      bullet_->body.applyTorqueImpulse(ToBt(torque));
      break;
    case ForceMode::VelocityChange:
      // Masked by hand for the same reason as in AddForce; the inertia is left out in this mode.
      bullet_->body.setAngularVelocity(bullet_->body.getAngularVelocity() +
                                       ToBt(MaskAngular(torque)));
      break;
  }
  if (inWorld_) bullet_->body.activate(true);
}

void Rigidbody::AddRelativeTorque(Vec3 torque, ForceMode mode) {
  AddTorque(rotation() * torque, mode);
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
  if (!Check(IsFinite(force) && IsFinite(worldPoint), "force that is not finite")) return;
  if (isKinematic_) return;
  // Bullet expects the arm relative to the centre of mass, in world axes. A point at the centre
  // gives a zero arm and no turning.
  btVector3 arm = ToBt(worldPoint) - bullet_->body.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force:
      bullet_->body.applyForce(ToBt(force), arm);
      break;
    case ForceMode::Impulse:
      bullet_->body.applyImpulse(ToBt(force), arm);
      break;
    case ForceMode::VelocityChange: {
      // The impulse that gives this velocity change at the centre, with the same lever arm.
      float mass = bullet_->body.getInvMass() > 0 ? 1.0f / bullet_->body.getInvMass() : 0.0f;
      bullet_->body.applyImpulse(ToBt(force * mass), arm);
      break;
    }
  }
  if (inWorld_) bullet_->body.activate(true);
}

void Rigidbody::AddExplosionForce(float force, Vec3 position, float radius, float upwardsModifier,
                                  ForceMode mode) {
  if (!Check(Finite(force) && IsFinite(position) && Finite(radius) && Finite(upwardsModifier),
             "explosion that is not finite")) {
    return;
  }
  if (isKinematic_) return;
  Vec3 center = worldCenterOfMass();
  // Only the direction uses the lowered source; range and fading use the real position. With
  // radius 8 and a centre 2 away, fade is 1 - 2/8 = 0.75, so a force of 100 acts as 75.
  Vec3 source = position - Vec3(0.0f, upwardsModifier, 0.0f);
  float distance = glm::length(center - position);
  if (radius > 0.0f && distance > radius) return;
  Vec3 direction = center - source;
  float length = glm::length(direction);
  // The centre coincides with the source, so there is no direction to push in and the division
  // below would blow up.
  if (length < 1e-6f) return;
  float fade = radius > 0.0f ? 1.0f - distance / radius : 1.0f;
  AddForce(direction / length * (force * fade), mode);
}

bool Rigidbody::IsSleeping() const {
  return inWorld_ && bullet_->body.getActivationState() == ISLAND_SLEEPING;
}

// Velocities are cleared first so the body does not resume its old motion when something wakes it.
void Rigidbody::Sleep() {
  if (isKinematic_) return;
  bullet_->body.setLinearVelocity(btVector3(0, 0, 0));
  bullet_->body.setAngularVelocity(btVector3(0, 0, 0));
  bullet_->body.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  if (inWorld_) bullet_->body.activate(true);
}

}  // namespace engine
