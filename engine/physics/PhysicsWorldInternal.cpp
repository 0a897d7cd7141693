/*
 * Runs one scene's rigid-body simulation on Bullet and turns the results into transform writes,
 * contact events and query answers. Adding or changing a component puts it on a dirty list; Flush
 * later builds the Bullet objects, colliders first, then bodies, then joints. Step flushes,
 * carries game moves into Bullet, simulates, writes poses back and compares the touching pairs
 * with those of the step before, which leaves a list of events for DeliverEvents. Pose stamps tell
 * game moves from the world's own writes, and serial numbers give colliders a repeatable order.
 */
#include "engine/physics/PhysicsWorldInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <btBulletDynamicsCommon.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/Collider.h"
#include "engine/physics/ColliderInternal.h"
#include "engine/physics/Joint.h"
#include "engine/physics/JointInternal.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/RigidbodyInternal.h"

namespace engine {

using physics_detail::ToBt;
using physics_detail::ToQuat;
using physics_detail::ToVec;

namespace {

// What a Bullet object stands for (its user index) and how it moves (user index 2). The layer
// is user index 3.
constexpr int kColliderObject = 1;
constexpr int kBodyObject = 2;
constexpr int kStatic = 0;
constexpr int kKinematic = 1;
constexpr int kDynamic = 2;

// Contacts closer than this count as touching; Bullet keeps points a little apart too.
constexpr float kTouchDistance = 0.005f;
// Queries default to an infinite distance, which would put the end point of a ray at infinity;
// lengths are cut to this many units before that point is computed.
constexpr float kMaxQueryDistance = 1e5f;

bool IsTrigger(const btCollisionObject* object) {
  return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// Pairs worth testing: something dynamic, or a trigger meeting something that moves; and layers
// that collide.
class PairFilter : public btOverlapFilterCallback {
 public:
  // Keeps a reference, so the settings object must outlive the filter.
  explicit PairFilter(const PhysicsSettings& settings) : settings_(settings) {}
  // Bullet asks this when two bounding boxes begin to overlap, not at each step. A changed layer,
  // motion kind or layer matrix therefore reaches an existing pair only after
  // refreshBroadphaseProxy.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!a || !b || a->getUserIndex() == 0 || b->getUserIndex() == 0) return false;
    int ma = a->getUserIndex2();
    int mb = b->getUserIndex2();
    // With nothing dynamic, a trigger and some motion are both required: a kinematic body against
    // a static wall is rejected, a kinematic body in a static trigger is kept, and a static
    // trigger against a static collider is rejected.
    if (ma != kDynamic && mb != kDynamic) {
      if (!IsTrigger(a) && !IsTrigger(b)) return false;
      if (ma == kStatic && mb == kStatic) return false;
    }
    return settings_.LayersCollide(a->getUserIndex3(), b->getUserIndex3());
  }

 private:
  const PhysicsSettings& settings_;
};

// One number that changes whenever the local pose of the object or of any parent changes, or
// the object moves to another parent.
uint64_t PoseStamp(const Transform& transform) {
  // The version and address of the object and of its ancestors are folded in, so moving a
  // grandparent changes the stamp of what hangs below it. Because of the addresses a stamp means
  // something within one run only.
  uint64_t stamp = 1469598103934665603ull;
  // Walked through the objects: their parent links are inline, the transforms' are not.
  for (const GameObject* o = &transform.gameObject(); o; o = o->parent()) {
    stamp = (stamp ^ o->transform().version()) * 1099511628211ull;
    stamp = (stamp ^ reinterpret_cast<uintptr_t>(o)) * 1099511628211ull;
  }
  return stamp;
}

// Counts the ancestors: 0 for a root object, 2 for a grandchild of the root. PostStep sorts its
// writes by this number.
int Depth(const Transform& transform) {
  int depth = 0;
  for (const GameObject* o = transform.gameObject().parent(); o; o = o->parent()) ++depth;
  return depth;
}

// Shapes are built from magnitudes, so a mirrored scale of (-2, 1, 1) gives the size of (2, 1, 1).
Vec3 AbsScale(const Transform& transform) {
  return glm::abs(transform.lossyScale());
}

// Leaves the scale out, since a btTransform is used here for rotation and translation; sizes go
// into the shapes, and offsets are multiplied by the scale before use.
btTransform ObjectPose(const Transform& transform) {
  return ToBt(transform.position(), transform.rotation());
}

// Packs two serials into one number: 3 and 7 give 3 * 2^32 + 7. Keys are distinct as long as both
// serials stay below 2^32.
uint64_t PairKey(uint64_t a, uint64_t b) {
  return (a << 32) | (b & 0xffffffffull);
}

// Folds in one byte at a time, so the order in which values are mixed counts as much as the
// values.
void Mix(uint64_t& hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
}

void MixVector(uint64_t& hash, const btVector3& v) {
  // Copied out first, because btVector3 stores a fourth component that is no part of the vector's
  // value.
  float values[3] = {v.x(), v.y(), v.z()};
  Mix(hash, values, sizeof(values));
}

bool StillAttached(const Collider& collider, const GameObject& object) {
  for (const auto& c : object.components()) {
    if (c.get() == &collider) return true;
  }
  return false;
}

}  // namespace

PhysicsWorldInternal::PhysicsWorldInternal(PhysicsWorld& owner, Scene& scene)
    : owner_(owner), scene_(scene) {
  // Worlds of one App share the service's settings object, so a change made there reaches this
  // world's filter; without the service the world gets its own defaults.
  if (auto* service = scene.app().Service<Physics>()) {
    settings_ = service->sharedSettings();
  } else {
    settings_ = std::make_shared<PhysicsSettings>();
  }
  settingsRevision_ = settings_->revision();
  // Built in order of dependency. The Bullet world keeps plain pointers to the dispatcher,
  // broadphase, solver and configuration, so these have to outlive it.
  configuration_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(configuration_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                     solver_.get(), configuration_.get());
  filter_ = std::make_unique<PairFilter>(*settings_);
  // From here on PairFilter decides which pairs form, in place of Bullet's own group and mask
  // test.
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  // Static objects keep their bounds; the world refreshes them when they are moved.
  world_->setForceUpdateAllAabbs(false);
  world_->setGravity(ToBt(gravity_));
  // A massless body at the identity pose stands for the world in joints without a connected body,
  // so a frame relative to it is the same as a world frame.
  anchor_ = std::make_unique<btRigidBody>(0.0f, nullptr, nullptr);
}

PhysicsWorldInternal::~PhysicsWorldInternal() = default;

// Hands what now lives in other scenes to their worlds, then detaches the rest while the Bullet
// world still exists. Joints go first, because their constraints refer to bodies.
void PhysicsWorldInternal::Shutdown() {
  pendingExits_.clear();
  // What is still registered belongs to objects that left this scene (or to objects that are
  // being torn down with the App).
  std::vector<Component*> remaining;
  // Collected into one list up front, as Migrate edits the three member lists while it works.
  for (Joint* j : joints_) remaining.push_back(j);
  for (Rigidbody* b : bodies_) remaining.push_back(b);
  for (Collider* c : colliders_) remaining.push_back(c);
  Migrate(remaining);
  // The loops walk copies, since the Remove methods erase from the very lists they would be
  // walking.
  for (Joint* j : std::vector<Joint*>(joints_)) RemoveJoint(*j);
  for (Collider* c : std::vector<Collider*>(colliders_)) RemoveCollider(*c, false);
  for (Rigidbody* b : std::vector<Rigidbody*>(bodies_)) RemoveBody(*b);
  // Drops what was queued since the first clear, and with it the objects and colliders those
  // entries keep alive.
  pendingExits_.clear();
  world_.reset();
}

App& PhysicsWorldInternal::app() const {
  return scene_.app();
}

void PhysicsWorldInternal::SetGravity(Vec3 gravity) {
  // A NaN or infinite value would spread into velocities and then poses, so the old gravity stays
  // in force.
  if (!IsFinite(gravity)) {
    app().log().Error("physics: gravity of scene \"" + scene_.name() + "\" must be finite");
    return;
  }
  gravity_ = gravity;
  world_->setGravity(ToBt(gravity));
  // Configure marks bodies with BT_DISABLE_WORLD_GRAVITY, so the call on the world above does not
  // reach them and those that use gravity are set one by one. They are woken because a sleeping
  // body would not react to the new pull.
  for (Rigidbody* body : bodies_) {
    if (body->useGravity_) {
      body->bullet_->body.setGravity(ToBt(gravity));
      if (body->inWorld_) body->bullet_->body.activate();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Registration

void PhysicsWorldInternal::AddCollider(Collider& collider) {
  // Registers without building, so several changes before the next step or query cost one build. A
  // collider held by another world must be removed there first, as Migrate does.
  if (collider.world_ == &owner_) return;
  collider.world_ = &owner_;
  // Serials grow with each registration, so a collider that is removed and added again moves to
  // the end of the order used by events and OverlapSphere.
  collider.serial_ = nextSerial_++;
  colliders_.push_back(&collider);
  collider.dirty_ = true;
  dirtyColliders_.push_back(&collider);
}

void PhysicsWorldInternal::RemoveCollider(Collider& collider, bool withExits) {
  if (collider.world_ != &owner_) return;
  // With exits, both sides can still hear that the contact ended; without them, as in Shutdown,
  // the collider's pairs and waiting events vanish silently.
  if (withExits) {
    QueueExitsOf(collider);
  } else {
    auto involves = [&](const Pair& p) { return p.a == &collider || p.b == &collider; };
    std::erase_if(previous_, involves);
    for (Event& e : events_) {
      // A null first collider marks an event as dead. Deliver skips it, and the positions in
      // events_ stay as they are for a loop that is walking them.
      if (e.pair.a && involves(e.pair)) e.pair.a = nullptr;
    }
  }
  Unplace(collider);
  std::erase(colliders_, &collider);
  // A pointer left here would be followed by the next Flush, when the collider may be gone.
  std::erase(dirtyColliders_, &collider);
  collider.dirty_ = false;
  collider.world_ = nullptr;
}

// Takes the old shape out at once and queues the rebuild. Between the two the collider is absent
// from Bullet, which queries do not notice because they flush first.
void PhysicsWorldInternal::ColliderChanged(Collider& collider) {
  if (collider.world_ != &owner_) return;
  Unplace(collider);
  if (!collider.dirty_) {
    collider.dirty_ = true;
    dirtyColliders_.push_back(&collider);
  }
}

void PhysicsWorldInternal::ColliderDestroyed(Collider& collider) {
  // The collider goes while its object stays: its exits cannot wait for the next step, when the
  // component no longer belongs to anything.
  auto exits = std::move(pendingExits_);
  // The list is taken out whole, because the handlers called below may queue further exits while
  // it is being walked.
  pendingExits_.clear();
  for (auto& exit : exits) {
    if (exit.pair.a == &collider || exit.pair.b == &collider) {
      DeliverQueued(exit);
    } else {
      pendingExits_.push_back(std::move(exit));
    }
  }
}

void PhysicsWorldInternal::AddBody(Rigidbody& body) {
  if (body.world_ == &owner_) return;
  body.world_ = &owner_;
  body.serial_ = nextSerial_++;
  bodies_.push_back(&body);
  body.dirty_ = true;
  dirtyBodies_.push_back(&body);
  // Colliders already placed under it now move with it.
  for (Collider* collider : body.gameObject().GetComponentsInChildren<Collider>()) {
    if (collider->world_ == &owner_) ColliderChanged(*collider);
  }
  jointsDirty_ = true;
}

// Colliders that belonged to the body are queued for a rebuild, in which FindBody gives them to a
// body further up or leaves them static.
void PhysicsWorldInternal::RemoveBody(Rigidbody& body) {
  if (body.world_ != &owner_) return;
  TakeBodyOut(body);
  for (Collider* collider : std::vector<Collider*>(colliders_)) {
    if (collider->body_ == &body) ColliderChanged(*collider);
  }
  // Erased after the loop above: ColliderChanged goes through Unplace, which marks this body dirty
  // again and would leave it on the dirty list.
  std::erase(bodies_, &body);
  std::erase(dirtyBodies_, &body);
  body.dirty_ = false;
  body.world_ = nullptr;
  body.bullet_->body.setCollisionShape(&body.bullet_->empty);
  body.bullet_->compound.reset();
  body.colliders_.clear();
  body.childColliders_.clear();
}

void PhysicsWorldInternal::BodyChanged(Rigidbody& body) {
  if (body.world_ != &owner_) return;
  MarkBodyDirty(body);
}

void PhysicsWorldInternal::BodyTeleported(Rigidbody& body) {
  if (body.world_ != &owner_) return;
  // Takes the present transform as already known, so the next PreStep sees no game move and does
  // not call Teleport for it.
  body.stamp_ = PoseStamp(body.transform());
  // Attached triggers are separate Bullet objects and do not follow the body by themselves.
  for (Collider* collider : colliders_) {
    if (collider->body_ == &body && collider->bullet_->object) PoseAttachedTrigger(*collider);
  }
}

void PhysicsWorldInternal::AddJoint(Joint& joint) {
  if (joint.world_ == &owner_) return;
  joint.world_ = &owner_;
  joints_.push_back(&joint);
  // Building waits for Flush, since the joined bodies have to be in the world first.
  joint.dirty_ = true;
  jointsDirty_ = true;
}

void PhysicsWorldInternal::RemoveJoint(Joint& joint) {
  if (joint.world_ != &owner_) return;
  DropConstraint(joint);
  std::erase(joints_, &joint);
  joint.world_ = nullptr;
  joint.dirty_ = false;
  joint.forcesActive_ = false;
}

void PhysicsWorldInternal::JointChanged(Joint& joint) {
  if (joint.world_ != &owner_) return;
  DropConstraint(joint);
  joint.dirty_ = true;
  jointsDirty_ = true;
}

// ---------------------------------------------------------------------------------------------
// Building Bullet objects

Rigidbody* PhysicsWorldInternal::FindBody(const Collider& collider) const {
  // Searches from the collider's own object upwards, so the nearest body wins. A body that is not
  // registered in this world or is being destroyed is passed over, and the search goes on above
  // it.
  for (const GameObject* o = &collider.gameObject(); o; o = o->parent()) {
    for (const auto& c : o->components()) {
      auto* body = dynamic_cast<Rigidbody*>(c.get());
      if (body && body->world_ == &owner_ && !body->destroying()) return body;
    }
  }
  return nullptr;
}

btTransform PhysicsWorldInternal::ColliderWorldPose(const Collider& collider) const {
  const Transform& t = collider.transform();
  // The centre is in local units: (0, 1, 0) on an object scaled by 2 lies 2 units along the
  // object's up axis. It is scaled here because the pose carries no scale.
  Vec3 offset = collider.center_ * t.lossyScale();
  return ObjectPose(t) * btTransform(btQuaternion::getIdentity(), ToBt(offset));
}

btTransform PhysicsWorldInternal::BodyObjectPose(const Rigidbody& body) const {
  // Bullet places a body at its centre of mass, so the shift is undone to find the object's pose.
  // With a shift of (0, 2, 0) and no rotation, a Bullet position of (0, 7, 0) puts the object at
  // (0, 5, 0).
  if (body.comShift_ == Vec3(0.0f)) return body.bullet_->body.getWorldTransform();
  return body.bullet_->body.getWorldTransform() *
         btTransform(btQuaternion::getIdentity(), ToBt(-body.comShift_));
}

// Colliders come before bodies, because Place decides which body a collider joins and marks that
// body dirty. The lists are moved out before they are walked, so entries added meanwhile land in
// fresh lists and the loop goes round until both are empty.
void PhysicsWorldInternal::Flush() {
  while (!dirtyColliders_.empty() || !dirtyBodies_.empty()) {
    auto colliders = std::move(dirtyColliders_);
    dirtyColliders_.clear();
    for (Collider* c : colliders) {
      if (c->dirty_) Place(*c);
    }
    auto bodies = std::move(dirtyBodies_);
    dirtyBodies_.clear();
    for (Rigidbody* b : bodies) {
      if (b->dirty_) BuildBody(*b);
    }
  }
  // Joints wait until the bodies are in the world. One whose bodies are not ready stays dirty and
  // is tried again once BuildBody or another change raises jointsDirty_.
  if (jointsDirty_) {
    jointsDirty_ = false;
    for (Joint* joint : joints_) {
      if (joint->dirty_) BuildJoint(*joint);
    }
  }
}

// Has two outcomes: a solid collider under a body becomes part of that body's shape, while a
// trigger, or a collider without a body, gets a Bullet object of its own.
void PhysicsWorldInternal::Place(Collider& collider) {
  collider.dirty_ = false;
  Unplace(collider);
  GameObject& object = collider.gameObject();
  Vec3 scale = AbsScale(object.transform());
  std::string error;
  collider.bullet_->built = collider.CreateShape(scale, error);
  // A missing shape is how CreateShape refuses. The collider stays registered but unplaced, and as
  // it is no longer dirty it is tried again after its next change.
  if (!collider.bullet_->built.shape) {
    app().log().Error("physics: collider on \"" + object.Path() + "\" refused: " + error);
    return;
  }
  collider.builtScale_ = scale;
  collider.layer_ = object.layer();
  collider.stamp_ = PoseStamp(object.transform());
  Rigidbody* body = FindBody(collider);

  if (body && !collider.isTrigger_) {
    if (collider.StaticOnly() && !body->isKinematic_) {
      app().log().Error("physics: collider on \"" + object.Path() +
                        "\" refused: a triangle mesh cannot move with a dynamic body (make it "
                        "convex)");
      collider.bullet_->DropShape();
      return;
    }
    // The collider's pose as seen from the body: a body at (10, 0, 0) and a collider at (12, 0,
    // 0), neither rotated, give an offset of (2, 0, 0).
    btTransform local = ObjectPose(body->transform()).inverse() * ColliderWorldPose(collider);
    collider.offsetPosition_ = ToVec(local.getOrigin());
    collider.offsetRotation_ = ToQuat(local.getRotation());
    collider.body_ = body;
    auto& list = body->colliders_;
    // Kept sorted by serial, so the order of the compound's children, and the front collider whose
    // friction and bounciness Configure uses, do not depend on the order of placing.
    auto at = std::lower_bound(list.begin(), list.end(), &collider,
                               [](Collider* a, Collider* b) { return a->serial_ < b->serial_; });
    list.insert(at, &collider);
    collider.placed_ = true;
    MarkBodyDirty(*body);
    return;
  }

  auto object3d = std::make_unique<btCollisionObject>();
  object3d->setCollisionShape(collider.bullet_->built.shape.get());
  object3d->setUserPointer(&collider);
  object3d->setUserIndex(kColliderObject);
  object3d->setUserIndex3(collider.layer_);
  object3d->setFriction(collider.friction_);
  object3d->setRestitution(collider.bounciness_);
  // Static even for a trigger under a body: PoseAttachedTrigger positions it, and the solver must
  // not move it.
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (collider.isTrigger_) {
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Triggers keep looking at bodies that sleep inside them.
    object3d->setActivationState(DISABLE_DEACTIVATION);
  }
  object3d->setCollisionFlags(flags);
  if (body) {
    btTransform local = ObjectPose(body->transform()).inverse() * ColliderWorldPose(collider);
    collider.offsetPosition_ = ToVec(local.getOrigin());
    collider.offsetRotation_ = ToQuat(local.getRotation());
    collider.body_ = body;
    object3d->setUserIndex2(body->isKinematic_ ? kKinematic : kDynamic);
    // Without this a trigger would meet the solid shape of its own body. Both sides are told, and
    // Unplace has to take the entry off the body again because Bullet stores a plain pointer to
    // the object.
    object3d->setIgnoreCollisionCheck(&body->bullet_->body, true);
    body->bullet_->body.setIgnoreCollisionCheck(object3d.get(), true);
  } else {
    object3d->setUserIndex2(kStatic);
    // As Bullet does for static bodies: a body asleep on it is not tested again until it wakes.
    if (!collider.isTrigger_) object3d->setActivationState(ISLAND_SLEEPING);
  }
  collider.bullet_->object = std::move(object3d);
  // Posed before it joins the world, so its first bounds are computed in the right place.
  if (body) {
    PoseAttachedTrigger(collider);
  } else {
    collider.bullet_->object->setWorldTransform(ColliderWorldPose(collider));
  }
  // This group and mask let everything through; the choice is made by PairFilter and by the
  // needsCollision overrides of the query callbacks.
  world_->addCollisionObject(collider.bullet_->object.get(), btBroadphaseProxy::DefaultFilter,
                             btBroadphaseProxy::AllFilter);
  standalone_.push_back({&collider, &object, collider.stamp_, collider.layer_, body != nullptr});
  collider.placed_ = true;
}

// Undoes either outcome of Place. A collider with its own object leaves the world; one that is
// part of a body has that body rebuilt without it. For a collider that was not placed just the
// flags and the shape are reset.
void PhysicsWorldInternal::Unplace(Collider& collider) {
  if (collider.bullet_->object) {
    std::erase_if(standalone_, [&](const Standalone& s) { return s.collider == &collider; });
    world_->removeCollisionObject(collider.bullet_->object.get());
    if (collider.body_) {
      collider.body_->bullet_->body.setIgnoreCollisionCheck(collider.bullet_->object.get(), false);
    }
    collider.bullet_->object.reset();
  } else if (Rigidbody* body = collider.body_) {
    std::erase(body->colliders_, &collider);
    MarkBodyDirty(*body);
  }
  collider.body_ = nullptr;
  // The shape goes last, since up to here the Bullet object or the body's compound could still
  // point at it.
  collider.bullet_->DropShape();
  collider.placed_ = false;
}

void PhysicsWorldInternal::TakeBodyOut(Rigidbody& body) {
  if (!body.inWorld_) return;
  // Constraints refer to the body, so they leave the world before it does. DropJointsOf marks
  // their joints dirty, and they return once the body is rebuilt.
  DropJointsOf(body);
  world_->removeRigidBody(&body.bullet_->body);
  body.inWorld_ = false;
}

void PhysicsWorldInternal::MarkBodyDirty(Rigidbody& body) {
  TakeBodyOut(body);
  // The compound may name shapes that are about to go; nothing reads it until the rebuild.
  body.bullet_->body.setCollisionShape(&body.bullet_->empty);
  body.bullet_->compound.reset();
  body.childColliders_.clear();
  // The flag keeps a body from being listed twice when several of its colliders change before one
  // Flush.
  if (!body.dirty_) {
    body.dirty_ = true;
    dirtyBodies_.push_back(&body);
  }
}

void PhysicsWorldInternal::BuildBody(Rigidbody& body) {
  body.dirty_ = false;
  TakeBodyOut(body);
  GameObject& object = body.gameObject();
  Vec3 scale = object.transform().lossyScale();
  body.builtScale_ = glm::abs(scale);
  // Kept in scaled units: a centre of mass of (0, 1, 0) at scale 2 becomes a shift of (0, 2, 0).
  body.comShift_ = body.centerOfMass_ * scale;
  body.childColliders_.clear();
  body.bullet_->compound.reset();

  const auto& list = body.colliders_;
  btCollisionShape* shape = &body.bullet_->empty;
  // A lone collider without an offset lends its shape directly, which spares the compound. The
  // comparison is exact, so even a tiny offset takes the compound path. Resolve tells the two
  // cases apart by whether compound is null.
  bool direct = list.size() == 1 && list[0]->offsetPosition_ == Vec3(0.0f) &&
                list[0]->offsetRotation_ == QuatIdentity() && body.comShift_ == Vec3(0.0f);
  if (direct) {
    shape = list[0]->bullet_->built.shape.get();
  } else if (!list.empty()) {
    body.bullet_->compound = std::make_unique<btCompoundShape>(true, static_cast<int>(list.size()));
    // Children are moved back by the shift, because Bullet turns a body about its origin: with a
    // shift of (0, 2, 0), a collider at the object's origin becomes a child at (0, -2, 0).
    btTransform shift(btQuaternion::getIdentity(), ToBt(-body.comShift_));
    for (Collider* c : list) {
      btTransform local(ToBt(c->offsetRotation_), ToBt(c->offsetPosition_));
      body.bullet_->compound->addChildShape(shift * local, c->bullet_->built.shape.get());
      // Filled in step with the compound's children, so a child index from Bullet is also an index
      // into this list.
      body.childColliders_.push_back(c);
    }
    shape = body.bullet_->compound.get();
  }
  btRigidBody& rb = body.bullet_->body;
  rb.setCollisionShape(shape);
  rb.setUserPointer(&body);
  rb.setUserIndex(kBodyObject);
  body.layer_ = object.layer();
  rb.setUserIndex3(body.layer_);
  // Has to follow setCollisionShape, as the inertia and the continuous collision sizes are
  // computed from the shape.
  Configure(body);
  btTransform pose = ObjectPose(object.transform()) *
                     btTransform(btQuaternion::getIdentity(), ToBt(body.comShift_));
  // A pose that is not finite is not handed over; the Bullet body keeps the one it had.
  if (IsFinite(object.transform().position()) && IsFinite(object.transform().rotation())) {
    rb.setWorldTransform(pose);
    rb.setInterpolationWorldTransform(pose);
  }
  world_->addRigidBody(&rb);
  body.inWorld_ = true;
  body.stamp_ = PoseStamp(object.transform());
  for (Collider* c : colliders_) {
    if (c->body_ == &body && c->bullet_->object) {
      // Attached triggers copy the body's motion kind. PairFilter reads it when pairs form, so the
      // proxy is refreshed to have existing pairs judged again.
      c->bullet_->object->setUserIndex2(body.isKinematic_ ? kKinematic : kDynamic);
      PoseAttachedTrigger(*c);
      world_->refreshBroadphaseProxy(c->bullet_->object.get());
    }
  }
  jointsDirty_ = true;
  // Picks up joints that could not be built earlier, for instance because this body was not in the
  // world.
  for (Joint* joint : joints_) {
    if (!joint->constraint_) joint->dirty_ = true;
  }
}

void PhysicsWorldInternal::Configure(Rigidbody& body) {
  btRigidBody& rb = body.bullet_->body;
  bool kinematic = body.isKinematic_;
  int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  rb.setCollisionFlags(flags);
  rb.setUserIndex2(kinematic ? kKinematic : kDynamic);

  // Mass 0 is Bullet's mark for a body that forces and contacts cannot move.
  float mass = kinematic ? 0.0f : body.mass_;
  btVector3 inertia(0, 0, 0);
  if (mass > 0.0f) {
    btCollisionShape* shape = rb.getCollisionShape();
    if (shape == &body.bullet_->empty) {
      // With no shape to measure, the body gets the inertia of a solid cube with sides of 1: mass
      // 3 gives 0.5 about each axis. Zero would keep it from turning, as Bullet takes it for
      // infinite inertia.
      inertia.setValue(mass / 6.0f, mass / 6.0f, mass / 6.0f);
    } else {
      shape->calculateLocalInertia(mass, inertia);
    }
  }
  rb.setMassProps(mass, inertia);
  if (kinematic) {
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
  }
  rb.updateInertiaTensor();

  int c = body.constraints_;
  // A factor of 0 blocks motion along that world axis: kFreezePositionY alone gives (1, 0, 1).
  rb.setLinearFactor(btVector3((c & kFreezePositionX) ? 0 : 1, (c & kFreezePositionY) ? 0 : 1,
                               (c & kFreezePositionZ) ? 0 : 1));
  rb.setAngularFactor(btVector3((c & kFreezeRotationX) ? 0 : 1, (c & kFreezeRotationY) ? 0 : 1,
                                (c & kFreezeRotationZ) ? 0 : 1));

  // Drag slows a body by 1 / (1 + drag * dt) per step; Bullet's damping is per second.
  auto damping = [](float drag) {
    // Bullet multiplies velocity by (1 - damping)^dt in a step, and the damping is solved from
    // that. With a dt of 0.02 and a drag of 1, the wanted factor is 1 / 1.02, about 0.98, and the
    // damping comes out near 0.63.
    float dt = static_cast<float>(Time::kFixedDeltaTime);
    return std::clamp(1.0f - std::pow(1.0f / (1.0f + drag * dt), 1.0f / dt), 0.0f, 1.0f);
  };
  rb.setDamping(damping(body.drag_), damping(body.angularDrag_));
  // Gravity is chosen per body through useGravity_; the flag stops the Bullet world from replacing
  // it with its own when the body is added.
  int bodyFlags = rb.getFlags() | BT_DISABLE_WORLD_GRAVITY;
  // Gyroscopic terms ignore the angular factor and would turn a frozen axis.
  if (c & kFreezeRotation) {
    bodyFlags &= ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
  } else {
    bodyFlags |= BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
  }
  rb.setFlags(bodyFlags);
  rb.setGravity(body.useGravity_ ? ToBt(gravity_) : btVector3(0, 0, 0));

  // A Bullet body has a single friction and bounciness, so the collider with the lowest serial
  // speaks for the whole body.
  Collider* first = body.colliders_.empty() ? nullptr : body.colliders_.front();
  rb.setFriction(first ? first->friction_ : kDefaultFriction);
  rb.setRestitution(first ? first->bounciness_ : kDefaultBounciness);

  if (body.continuousCollision_ && rb.getCollisionShape() != &body.bullet_->empty) {
    btVector3 center;
    btScalar radius = 0;
    rb.getCollisionShape()->getBoundingSphere(center, radius);
    // The swept test starts once a step moves the body further than half its bounding radius: with
    // a radius of 2, beyond 1 unit, using a sphere of 0.4.
    rb.setCcdMotionThreshold(radius * 0.5f);
    rb.setCcdSweptSphereRadius(radius * 0.2f);
  } else {
    rb.setCcdMotionThreshold(0);
    rb.setCcdSweptSphereRadius(0);
  }
  rb.setSleepingThresholds(0.1f, 0.1f);
  if (kinematic) {
    // Kept awake so that its bounds follow its moves and bodies asleep on it are still tested
    // against it.
    rb.setActivationState(DISABLE_DEACTIVATION);
  } else {
    // Forced, because setActivationState does not replace DISABLE_DEACTIVATION, which a body that
    // used to be kinematic still carries.
    rb.forceActivationState(ACTIVE_TAG);
    rb.activate(true);
  }
}

void PhysicsWorldInternal::PoseAttachedTrigger(Collider& collider) {
  Rigidbody* body = collider.body_;
  if (!body || !collider.bullet_->object) return;
  btTransform offset(ToBt(collider.offsetRotation_), ToBt(collider.offsetPosition_));
  // Follows the Bullet body and not the transform, which for a kinematic body with a move target
  // is written only after the step.
  collider.bullet_->object->setWorldTransform(BodyObjectPose(*body) * offset);
  // Place calls this before the object has a broadphase entry, when there are no bounds to update.
  if (collider.bullet_->object->getBroadphaseHandle())
    world_->updateSingleAabb(collider.bullet_->object.get());
}

// ---------------------------------------------------------------------------------------------
// Joints

void PhysicsWorldInternal::DropConstraint(Joint& joint) {
  // The world holds a plain pointer to the constraint, so it is taken out there before it is
  // freed.
  if (joint.constraint_) {
    world_->removeConstraint(joint.constraint_.get());
    joint.constraint_.reset();
  }
  joint.forcesActive_ = false;
}

void PhysicsWorldInternal::DropJointsOf(Rigidbody& body) {
  for (Joint* joint : joints_) {
    // Joints that are not built are passed over: they have nothing in the world to take out, and
    // BuildBody marks them dirty itself.
    if (!joint->constraint_ && !joint->forcesActive_) continue;
    if (joint->body() == &body || joint->connectedBody() == &body) {
      DropConstraint(*joint);
      joint->dirty_ = true;
      jointsDirty_ = true;
    }
  }
}

void PhysicsWorldInternal::BuildJoint(Joint& joint) {
  Rigidbody* own = joint.body();
  // Returns with dirty_ still set, here and for the connected body below, so the joint waits for
  // its bodies instead of being given up.
  if (!own || own->world_ != &owner_ || !own->inWorld_) return;
  Rigidbody* connected = joint.connectedBody();
  if (connected && (connected->world_ != &owner_ || !connected->inWorld_)) return;
  if (connected == own) {
    app().log().Error("physics: joint on \"" + joint.gameObject().Path() +
                      "\" refused: it cannot connect a body to itself");
    joint.dirty_ = false;
    return;
  }
  joint.dirty_ = false;

  const Transform& t = own->transform();
  Vec3 anchorWorld = t.TransformPoint(joint.anchor_);
  // An axis too short to normalise is replaced by the body's local X.
  Vec3 axis = t.rotation() *
              (glm::length(joint.axis_) > 1e-6f ? glm::normalize(joint.axis_) : Vec3(1, 0, 0));
  Vec3 secondary = t.rotation() * joint.SecondaryAxis();
  // Taking away the part along the axis leaves a perpendicular vector. If the two were nearly
  // parallel almost nothing remains, and a world axis serves instead: Y, unless the joint axis is
  // close to Y itself. For an axis of (0, 1, 0) the choice is X.
  secondary -= axis * glm::dot(axis, secondary);
  if (glm::length(secondary) < 1e-4f) {
    secondary = std::abs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    secondary -= axis * glm::dot(axis, secondary);
  }
  secondary = glm::normalize(secondary);
  // Bullet's angle about the frame's X runs against the right-hand turn of the second body, so
  // the frame takes the reversed axis: positive angles and motor speeds then turn the body
  // right-handed about `axis`.
  Vec3 x = -axis;
  Vec3 third = glm::cross(x, secondary);
  // btMatrix3x3 takes its numbers row by row, so the three axes end up as the columns.
  btMatrix3x3 basis(x.x, secondary.x, third.x, x.y, secondary.y, third.y, x.z, secondary.z,
                    third.z);

  // Worked out once and then kept, so a rebuild after the bodies have moved does not shift the
  // attachment. Without a connected body it is a world position: a body at (0, 5, 0), unscaled and
  // unrotated, with an anchor of (0, 1, 0) gives (0, 6, 0).
  if (joint.autoConfigure_ && !joint.connectedAnchorFixed_) {
    joint.connectedAnchor_ =
        connected ? connected->transform().InverseTransformPoint(anchorWorld) : anchorWorld;
    joint.connectedAnchorFixed_ = true;
  }
  Vec3 connectedWorld = connected ? connected->transform().TransformPoint(joint.connectedAnchor_)
                                  : joint.connectedAnchor_;
  joint.worldConnectedAnchor_ = connectedWorld;

  // Such a joint adds nothing to the Bullet world; PreStep calls its ApplyForces instead.
  if (!joint.UsesConstraint()) {
    joint.forcesActive_ = true;
    return;
  }
  btRigidBody& a = connected ? connected->bullet_->body : *anchor_;
  btRigidBody& b = own->bullet_->body;
  btTransform frameWorldB(basis, ToBt(anchorWorld));
  btTransform frameWorldA(basis, ToBt(connectedWorld));
  // Frames are relative to the Bullet poses, which already contain the centre-of-mass shift, so no
  // separate correction is needed.
  btTransform frameInA = a.getWorldTransform().inverse() * frameWorldA;
  btTransform frameInB = b.getWorldTransform().inverse() * frameWorldB;
  joint.constraint_ = std::make_unique<JointConstraint>(a, b, frameInA, frameInB);
  joint.Configure(*joint.constraint_);
  // The second argument switches off contacts between the two linked bodies when it is true.
  world_->addConstraint(joint.constraint_.get(), !joint.enableCollision_);
  own->bullet_->body.activate(true);
  if (connected) connected->bullet_->body.activate(true);
}

// ---------------------------------------------------------------------------------------------
// Stepping

void PhysicsWorldInternal::SyncTransforms() {
  // The first flush builds what is new. PreStep with a step of 0 takes over moved transforms and
  // pending kinematic targets but applies no joint forces. The second flush rebuilds what PreStep
  // marked dirty, such as a body whose scale changed.
  Flush();
  PreStep(0.0f);
  Flush();
}

void PhysicsWorldInternal::Migrate(std::vector<Component*>& moved) {
  for (Component* component : moved) {
    // Components being destroyed, without a scene or still in this scene are left alone; the
    // others are removed here and added to the world of their new scene.
    if (component->destroying()) continue;
    Scene* target = component->gameObject().scene();
    if (!target || target == &scene_) continue;
    PhysicsWorldInternal& other = Of(target->Extension<PhysicsWorld>());
    if (auto* collider = dynamic_cast<Collider*>(component)) {
      RemoveCollider(*collider);
      other.AddCollider(*collider);
    } else if (auto* body = dynamic_cast<Rigidbody*>(component)) {
      // Read before the removal and written back after the move, so a body in flight keeps its
      // motion across the change of scene.
      Vec3 v = body->velocity();
      Vec3 w = body->angularVelocity();
      RemoveBody(*body);
      other.AddBody(*body);
      body->bullet_->body.setLinearVelocity(ToBt(v));
      body->bullet_->body.setAngularVelocity(ToBt(w));
    } else if (auto* joint = dynamic_cast<Joint*>(component)) {
      RemoveJoint(*joint);
      other.AddJoint(*joint);
    }
  }
}

void PhysicsWorldInternal::Teleport(Rigidbody& body) {
  const Transform& t = body.transform();
  Vec3 p = t.position();
  Quat q = t.rotation();
  // PreStep has already stored the new stamp, so a refused pose is logged once per change and not
  // at each step. Bullet keeps the last pose it was given.
  if (!IsFinite(p) || !IsFinite(q)) {
    app().log().Error("physics: pose of \"" + body.gameObject().Path() +
                      "\" refused: it is not finite");
    return;
  }
  // Scale is baked into the shapes, so a new one means rebuilding them. This leaves the body out
  // of the world until the next Flush, which is why PreStep checks inWorld_ again after the call.
  if (glm::abs(t.lossyScale()) != body.builtScale_) {
    for (Collider* c : std::vector<Collider*>(colliders_)) {
      if (c->body_ == &body) ColliderChanged(*c);
    }
    MarkBodyDirty(body);
    return;
  }
  btTransform pose = ToBt(p, q) * btTransform(btQuaternion::getIdentity(), ToBt(body.comShift_));
  btRigidBody& rb = body.bullet_->body;
  rb.setWorldTransform(pose);
  // Bullet derives a kinematic body's velocity from the way between these two poses. Setting both
  // makes the jump count as no motion, so it does not fling what it touches.
  rb.setInterpolationWorldTransform(pose);
  if (body.isKinematic_) {
    rb.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    rb.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  }
  rb.activate(true);
  world_->updateSingleAabb(&rb);
}

void PhysicsWorldInternal::WakeTouching(const btCollisionObject* object) {
  // Bullet skips a pair in which both objects rest, so a body asleep on a collider that was moved
  // away would stay hanging there. The manifolds still name the contacts found before the move.
  int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const btCollisionObject* other = m->getBody0() == object   ? m->getBody1()
                                     : m->getBody1() == object ? m->getBody0()
                                                               : nullptr;
    if (other) const_cast<btCollisionObject*>(other)->activate(true);
  }
}

void PhysicsWorldInternal::PreStep(float dt) {
  // Existing pairs were admitted under the old layer matrix. Refreshing the proxies makes Bullet
  // drop them and ask PairFilter again.
  if (settings_->revision() != settingsRevision_) {
    settingsRevision_ = settings_->revision();
    auto& objects = world_->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) world_->refreshBroadphaseProxy(objects[i]);
  }
  for (Rigidbody* body : bodies_) {
    if (!body->inWorld_) continue;
    GameObject& object = body->gameObject();
    btRigidBody& rb = body->bullet_->body;
    if (object.layer() != body->layer_) {
      body->layer_ = object.layer();
      rb.setUserIndex3(body->layer_);
      world_->refreshBroadphaseProxy(&rb);
    }
    uint64_t stamp = PoseStamp(object.transform());
    // A stamp that differs from the saved one means that game code moved the object or one of its
    // parents since the world last read or wrote its pose.
    if (stamp != body->stamp_) {
      body->stamp_ = stamp;
      Teleport(*body);
      if (!body->inWorld_) continue;
    }
    if (body->isKinematic_ && (body->hasMovePosition_ || body->hasMoveRotation_)) {
      // Targets are given for the object, so the shift is taken off, the target put in and the
      // shift added again; a part without a target keeps its value. The interpolation pose is left
      // alone, so Bullet sees real motion: 0.1 units in a step of 0.02 gives a velocity of 5.
      btTransform pose = BodyObjectPose(*body);
      if (body->hasMovePosition_) pose.setOrigin(ToBt(body->movePosition_));
      if (body->hasMoveRotation_) pose.setRotation(ToBt(body->moveRotation_));
      rb.setWorldTransform(pose * btTransform(btQuaternion::getIdentity(), ToBt(body->comShift_)));
      body->hasMovePosition_ = false;
      body->hasMoveRotation_ = false;
      body->movedThisStep_ = true;
    }
    // Saved ahead of the solver, because the velocities already show the bounce by the time
    // CollectContacts runs.
    body->preStepVelocity_ = ToVec(rb.getLinearVelocity());
  }
  for (size_t i = 0; i < standalone_.size(); ++i) {
    Standalone& entry = standalone_[i];
    const GameObject& object = *entry.object;
    if (object.layer() != entry.layer) {
      entry.layer = object.layer();
      entry.collider->layer_ = entry.layer;
      entry.collider->bullet_->object->setUserIndex3(entry.layer);
      world_->refreshBroadphaseProxy(entry.collider->bullet_->object.get());
    }
    // Attached triggers take their pose from the body, so no stamp has to be compared.
    if (entry.attached) {
      PoseAttachedTrigger(*entry.collider);
      continue;
    }
    uint64_t stamp = PoseStamp(object.transform());
    if (stamp == entry.stamp) continue;
    // Stored ahead of the checks below, so a pose that is not finite is reported once per change.
    entry.stamp = stamp;
    Collider& collider = *entry.collider;
    collider.stamp_ = stamp;
    if (AbsScale(object.transform()) != collider.builtScale_) {
      ColliderChanged(collider);  // leaves standalone_: look at this index again
      // At index 0 the decrement wraps round and the loop's increment brings it back to 0, which
      // is well defined for size_t. The entry reference no longer stands for this collider here
      // and must not be used again.
      --i;
      continue;
    }
    btTransform pose = ColliderWorldPose(collider);
    if (!IsFinite(ToVec(pose.getOrigin()))) {
      app().log().Error("physics: pose of \"" + object.Path() + "\" refused: it is not finite");
      continue;
    }
    collider.bullet_->object->setWorldTransform(pose);
    world_->updateSingleAabb(collider.bullet_->object.get());
    WakeTouching(collider.bullet_->object.get());
  }
  // SyncTransforms passes 0 and stops here, since applying forces without a step would count them
  // twice.
  if (dt <= 0.0f) return;
  for (Joint* joint : joints_) {
    if (!joint->forcesActive_) continue;
    Rigidbody* own = joint->body();
    Rigidbody* connected = joint->connectedBody();
    if (!own || !own->inWorld_) continue;
    // Anchors are placed from the Bullet poses, as a kinematic body moved above has not had its
    // transform written yet. Scale is multiplied in by hand for the same reason as in
    // ColliderWorldPose.
    Vec3 a = ToVec((BodyObjectPose(*own) * ToBt(joint->anchor_ * own->transform().lossyScale())));
    Vec3 b = connected ? ToVec(BodyObjectPose(*connected) *
                               ToBt(joint->connectedAnchor_ * connected->transform().lossyScale()))
                       : joint->worldConnectedAnchor_;
    joint->ApplyForces(*own, connected, a, b);
  }
}

void PhysicsWorldInternal::Step(float dt) {
  Flush();
  PreStep(dt);
  Flush();
  // Allows at most one substep and makes it dt long, so a call with a positive dt is one
  // simulation step and no time is carried over to the next.
  world_->stepSimulation(dt, 1, dt);
  ++stepCount_;
  PostStep();
  CollectContacts();
}

void PhysicsWorldInternal::PostStep() {
  writes_.clear();
  bool nested = false;
  for (size_t i = 0; i < bodies_.size(); ++i) {
    Rigidbody* body = bodies_[i];
    if (!body->inWorld_) continue;
    // Sleeping bodies and kinematic bodies without a move target have no new pose, and skipping
    // them leaves their transforms' versions unchanged.
    bool moving = body->isKinematic_ ? body->movedThisStep_ : body->bullet_->body.isActive();
    body->movedThisStep_ = false;
    if (!moving) continue;
    int depth = body->gameObject().parent() ? Depth(body->transform()) : 0;
    nested = nested || depth > 0;
    writes_.emplace_back(depth, i);
  }
  // Parents first, so a child's world pose is written against its parent's new one.
  if (nested) {
    std::stable_sort(writes_.begin(), writes_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  for (const auto& w : writes_) {
    Rigidbody* body = bodies_[w.second];
    btTransform pose = BodyObjectPose(*body);
    Vec3 p = ToVec(pose.getOrigin());
    Quat q = ToQuat(pose.getRotation());
    // The transform keeps its last finite pose if the simulation produced a broken one.
    if (!IsFinite(p) || !IsFinite(q)) continue;
    Transform& t = body->transform();
    if (body->gameObject().parent()) {
      t.SetPositionAndRotation(p, q);
    } else {
      // Without a parent the local pose is the world pose, so it can be set directly.
      t.SetLocalPosition(p);
      t.SetLocalRotation(q);
    }
  }
  // Written poses are not game moves. Only with nesting can a write move another body.
  if (nested) {
    for (Rigidbody* body : bodies_) {
      if (body->inWorld_) body->stamp_ = PoseStamp(body->transform());
    }
  } else {
    for (const auto& w : writes_)
      bodies_[w.second]->stamp_ = PoseStamp(bodies_[w.second]->transform());
  }
  for (const Standalone& entry : standalone_) {
    if (entry.attached) PoseAttachedTrigger(*entry.collider);
  }
}

Collider* PhysicsWorldInternal::Resolve(const btCollisionObject* object, int index) const {
  // A standalone object points straight at its collider. For a body with a compound the index
  // picks the child; without a compound it is ignored, because a single collider's shape is the
  // whole shape.
  if (object->getUserIndex() == kColliderObject) {
    return static_cast<Collider*>(object->getUserPointer());
  }
  if (object->getUserIndex() != kBodyObject) return nullptr;
  auto* body = static_cast<Rigidbody*>(object->getUserPointer());
  if (body->bullet_->compound) {
    if (index < 0 || static_cast<size_t>(index) >= body->childColliders_.size()) return nullptr;
    return body->childColliders_[static_cast<size_t>(index)];
  }
  return body->colliders_.empty() ? nullptr : body->colliders_.front();
}

void PhysicsWorldInternal::CollectContacts() {
  // Works in three passes: gather the touching points manifold by manifold, sort and merge them
  // into one entry per collider pair, then compare that list with the one from the step before.
  found_.clear();
  foundPoints_.clear();
  int manifolds = dispatcher_->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    int n = m->getNumContacts();
    if (n == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    bool trigger = IsTrigger(o0) || IsTrigger(o1);
    // Bullet does not update a contact between two resting objects; it still holds (no exit),
    // but, as bodies that sleep send no stay, its points are not gathered.
    bool asleep = !trigger && !o0->isActive() && !o1->isActive();
    size_t firstOfManifold = found_.size();
    for (int j = 0; j < n; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Overlap gives a negative distance. A gap of 0.004 still counts as touching, one of 0.006
      // does not.
      if (pt.getDistance() > kTouchDistance) continue;
      Collider* c0 = Resolve(o0, pt.m_index0);
      Collider* c1 = Resolve(o1, pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      // The lower serial becomes a, whichever object Bullet lists first, so a pair has the same
      // key from step to step.
      bool swap = c0->serial_ > c1->serial_;
      Collider* a = swap ? c1 : c0;
      Collider* b = swap ? c0 : c1;
      // Points of one manifold nearly always belong to one pair of colliders.
      if (found_.size() == firstOfManifold || found_.back().a != a || found_.back().b != b) {
        Pair pair;
        pair.keyA = a->serial_;
        pair.keyB = b->serial_;
        pair.a = a;
        pair.b = b;
        pair.trigger = trigger;
        pair.asleep = asleep;
        pair.firstPoint = static_cast<uint32_t>(foundPoints_.size());
        Vec3 va = a->body_ ? a->body_->preStepVelocity_ : Vec3(0.0f);
        Vec3 vb = b->body_ ? b->body_->preStepVelocity_ : Vec3(0.0f);
        // Seen from a: with a at rest and b falling at (0, -5, 0) it is (0, -5, 0). Send negates
        // it for b.
        pair.relativeVelocity = vb - va;
        found_.push_back(pair);
      }
      if (trigger) continue;
      if (asleep) break;
      Vec3 normal = ToVec(pt.m_normalWorldOnB);  // from body 1 towards body 0
      // After this the stored normal points from b towards a, whatever the order of the bodies.
      if (swap) normal = -normal;
      Vec3 point = (ToVec(pt.getPositionWorldOnA()) + ToVec(pt.getPositionWorldOnB())) * 0.5f;
      foundPoints_.push_back({point, normal, pt.getDistance(), pt.getAppliedImpulse()});
      ++found_.back().pointCount;
    }
  }
  auto less = [](const Pair& x, const Pair& y) {
    return x.keyA != y.keyA ? x.keyA < y.keyA : x.keyB < y.keyB;
  };
  // Ties keep the order the points were found in (firstPoint grows with it).
  std::sort(found_.begin(), found_.end(), [&less](const Pair& x, const Pair& y) {
    return less(x, y) || (!less(y, x) && x.firstPoint < y.firstPoint);
  });

  // One pair per collider pair, its points together.
  current_.clear();
  points_.clear();
  for (const Pair& f : found_) {
    // Sorting has put the entries of one pair side by side, so a look at the last merged one is
    // enough. Points are copied to a second array because entries of the same pair can come from
    // manifolds whose points lie apart.
    if (current_.empty() || current_.back().keyA != f.keyA || current_.back().keyB != f.keyB) {
      Pair merged = f;
      merged.firstPoint = static_cast<uint32_t>(points_.size());
      merged.pointCount = 0;
      current_.push_back(merged);
    }
    Pair& pair = current_.back();
    for (uint32_t k = 0; k < f.pointCount; ++k) points_.push_back(foundPoints_[f.firstPoint + k]);
    pair.pointCount += f.pointCount;
    // One manifold that is awake is enough for the pair to count as awake.
    pair.asleep = pair.asleep && f.asleep;
  }

  // Enter, stay and exit by merging with the last step's pairs; both lists are sorted.
  events_.clear();
  size_t i = 0;
  size_t k = 0;
  while (i < previous_.size() || k < current_.size()) {
    Event e;
    // With (1, 2) and (1, 5) before and (1, 2) and (3, 4) now, the merge yields Stay for (1, 2),
    // Exit for (1, 5) and Enter for (3, 4). Both lists must be sorted by the same comparison.
    if (k == current_.size() || (i < previous_.size() && less(previous_[i], current_[k]))) {
      e.phase = Phase::Exit;
      e.pair = previous_[i++];
      // firstPoint of an old pair refers to the last step's points, which have been replaced, so
      // an exit carries none.
      e.pair.pointCount = 0;
    } else if (i == previous_.size() || less(current_[k], previous_[i])) {
      e.phase = Phase::Enter;
      e.pair = current_[k++];
    } else {
      e.phase = Phase::Stay;
      e.pair = current_[k++];
      ++i;
      // No Stay goes out, but the pair remains in the list kept for the next step, so waking up
      // does not produce a second Enter.
      if (e.pair.asleep) continue;
    }
    events_.push_back(e);
  }
  std::swap(previous_, current_);
}

void PhysicsWorldInternal::QueueExitsOf(Collider& collider) {
  auto involves = [&](const Pair& p) { return p.a == &collider || p.b == &collider; };
  // Events of the batch being delivered that were not reached yet are dropped; a pair whose
  // enter was never heard gets no exit either.
  std::vector<uint64_t> unheard;
  // The event at the cursor is already with its handlers, so the search starts behind it. Outside
  // that loop nothing in events_ has been sent and the search covers the whole list.
  size_t from = delivering_ ? deliverCursor_ + 1 : 0;
  for (size_t i = from; i < events_.size(); ++i) {
    Event& e = events_[i];
    if (!e.pair.a || !involves(e.pair)) continue;
    // If the Enter for serials 3 and 7 is still waiting, their key is noted here and the loop
    // below queues no Exit. If a Stay was waiting, the Enter was sent earlier and the Exit is
    // queued.
    if (e.phase == Phase::Enter) unheard.push_back(PairKey(e.pair.keyA, e.pair.keyB));
    e.pair.a = nullptr;
  }
  for (const Pair& pair : previous_) {
    if (!involves(pair)) continue;
    uint64_t key = PairKey(pair.keyA, pair.keyB);
    if (std::find(unheard.begin(), unheard.end(), key) != unheard.end()) continue;
    QueuedExit exit;
    exit.pair = pair;
    exit.pair.pointCount = 0;
    // Receivers are fixed now, because by the time of delivery the collider may have left its body
    // and attachedRigidbody could give another answer.
    auto fill = [](Collider& c, std::shared_ptr<GameObject>* objects) {
      objects[0] = c.gameObject().shared_from_this();
      Rigidbody* body = c.attachedRigidbody();
      if (body && &body->gameObject() != objects[0].get()) {
        objects[1] = body->gameObject().shared_from_this();
      }
    };
    fill(*pair.a, exit.objectsA);
    fill(*pair.b, exit.objectsB);
    // Shared ownership keeps both colliders alive until the exit has been delivered.
    exit.keep[0] = pair.a->shared_from_this();
    exit.keep[1] = pair.b->shared_from_this();
    pendingExits_.push_back(std::move(exit));
  }
  std::erase_if(previous_, involves);
}

// ---------------------------------------------------------------------------------------------
// Events

void PhysicsWorldInternal::DeliverEvents() {
  // A handler that calls back into this method returns at once, as the outer loop is still walking
  // events_.
  if (delivering_) return;
  auto exits = std::move(pendingExits_);
  pendingExits_.clear();
  // Sent while delivering_ is false, so if a handler removes a collider, QueueExitsOf searches
  // events_ from index 0; none of them has gone out yet. Exits queued by these handlers wait for
  // the next call.
  for (QueuedExit& exit : exits) DeliverQueued(exit);
  exits.clear();
  delivering_ = true;
  for (deliverCursor_ = 0; deliverCursor_ < events_.size(); ++deliverCursor_) {
    // Copied and then marked dead, because a handler may remove one of the colliders and that
    // edits the stored events.
    Event e = events_[deliverCursor_];
    events_[deliverCursor_].pair.a = nullptr;
    Deliver(e, nullptr, nullptr);
  }
  delivering_ = false;
  events_.clear();
  deliverCursor_ = 0;
}

void PhysicsWorldInternal::DeliverQueued(QueuedExit& exit) {
  // A collider destroyed on its own has no object left to report.
  if (!exit.objectsA[0] || !exit.objectsB[0]) return;
  // Looks both colliders up by address among the components of the objects noted earlier. If
  // either has been taken off, neither side hears the exit.
  if (!StillAttached(*exit.pair.a, *exit.objectsA[0]) ||
      !StillAttached(*exit.pair.b, *exit.objectsB[0])) {
    return;
  }
  GameObject* a[2] = {exit.objectsA[0].get(), exit.objectsA[1].get()};
  GameObject* b[2] = {exit.objectsB[0].get(), exit.objectsB[1].get()};
  Event e;
  e.phase = Phase::Exit;
  e.pair = exit.pair;
  Deliver(e, a, b);
}

void PhysicsWorldInternal::Deliver(const Event& e, GameObject* const* objectsA,
                                   GameObject* const* objectsB) {
  if (!e.pair.a || !e.pair.b) return;
  // An event goes to the collider's object and, when that is a different one, to the object of its
  // body. The null in the second slot prevents a double call when both are the same.
  auto receivers = [](Collider& c, GameObject** out) {
    out[0] = &c.gameObject();
    Rigidbody* body = c.attachedRigidbody();
    out[1] = body && &body->gameObject() != out[0] ? &body->gameObject() : nullptr;
  };
  GameObject* ownA[2];
  GameObject* ownB[2];
  if (!objectsA) {
    receivers(*e.pair.a, ownA);
    objectsA = ownA;
  }
  if (!objectsB) {
    receivers(*e.pair.b, ownB);
    objectsB = ownB;
  }
  Send(e, *e.pair.a, *e.pair.b, true, objectsA);
  if (e.pair.a && e.pair.b) Send(e, *e.pair.b, *e.pair.a, false, objectsB);
}

void PhysicsWorldInternal::Send(const Event& e, Collider& self, Collider& other, bool selfIsA,
                                GameObject* const* receivers) {
  // A handler may itself deliver (a collider destroyed on its own): the shared scratch is only
  // for the outermost call.
  Collision local;
  // The collider field doubles as the in-use mark: it is set while a collision event is being sent
  // and cleared at the end, so a nested call finds it set and uses its local copy.
  bool outer = collision_.collider == nullptr;
  Collision& collision = outer ? collision_ : local;
  if (!e.pair.trigger) {
    collision.collider = &other;
    collision.thisCollider = &self;
    collision.rigidbody = other.attachedRigidbody();
    collision.relativeVelocity = selfIsA ? e.pair.relativeVelocity : -e.pair.relativeVelocity;
    collision.impulse = Vec3(0.0f);
    collision.contacts.clear();
    for (uint32_t k = 0; k < e.pair.pointCount; ++k) {
      const Point& p = points_[e.pair.firstPoint + k];
      // Flipped for b, so the normal points towards whichever collider receives the event. Two
      // points with a normal of (0, 1, 0) and impulses of 3 and 4 add up to (0, 7, 0).
      Vec3 normal = selfIsA ? p.normal : -p.normal;
      collision.contacts.push_back({p.point, normal, p.separation, &self, &other});
      collision.impulse += normal * p.impulse;
    }
  }
  for (int r = 0; r < 2; ++r) {
    GameObject* object = receivers[r];
    if (!object) continue;
    // By index: a handler may add components. Removal waits for the end of the frame.
    const auto& components = object->components();
    for (size_t i = 0; i < components.size(); ++i) {
      Component* component = components[i].get();
      if (!component->isActiveAndEnabled() || component->destroying()) continue;
      // An exception is caught per component, so the remaining receivers still get the event and
      // the shared scratch is released at the end.
      try {
        if (e.pair.trigger) {
          switch (e.phase) {
            case Phase::Enter:
              component->OnTriggerEnter(other);
              break;
            case Phase::Stay:
              component->OnTriggerStay(other);
              break;
            case Phase::Exit:
              component->OnTriggerExit(other);
              break;
          }
        } else {
          switch (e.phase) {
            case Phase::Enter:
              component->OnCollisionEnter(collision);
              break;
            case Phase::Stay:
              component->OnCollisionStay(collision);
              break;
            case Phase::Exit:
              component->OnCollisionExit(collision);
              break;
          }
        }
      } catch (const std::exception& ex) {
        app().log().Error("exception in a contact callback of \"" + object->Path() +
                          "\": " + ex.what());
      }
    }
  }
  if (outer) collision_.collider = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool PhysicsWorldInternal::HitTriggers(QueryTriggers triggers) const {
  switch (triggers) {
    case QueryTriggers::Ignore:
      return false;
    case QueryTriggers::Collide:
      return true;
    default:
      // UseGlobal ends up here and reads the setting at the time of the query, so a change applies
      // from the next call.
      return settings_->queriesHitTriggers;
  }
}

RaycastHit PhysicsWorldInternal::MakeHit(const btCollisionObject* object, int childIndex,
                                         Vec3 point, Vec3 normal, float distance) const {
  RaycastHit hit;
  hit.point = point;
  // A zero normal is passed on as it is, since normalising it would divide by zero.
  hit.normal = glm::length(normal) > 0 ? glm::normalize(normal) : normal;
  hit.distance = distance;
  hit.collider = Resolve(object, childIndex);
  return hit;
}

namespace {

// Which objects a query sees: by layer of the object, and triggers only when asked.
struct QueryFilter {
  uint32_t mask;
  bool triggers;
  bool Accepts(const btCollisionObject* object) const {
    int kind = object->getUserIndex();
    if (kind != kColliderObject && kind != kBodyObject) return false;
    int layer = object->getUserIndex3();
    // The range test comes first, because shifting by a negative number or by 32 is undefined. A
    // mask of 0b101 sees layers 0 and 2. A body is judged by the layer of its own object, whatever
    // the layers of the colliders in its shape.
    if (layer < 0 || layer >= kLayerCount || !((mask >> layer) & 1u)) return false;
    return triggers || !IsTrigger(object);
  }
};

class ClosestRay : public btCollisionWorld::ClosestRayResultCallback {
 public:
  ClosestRay(const btVector3& from, const btVector3& to, QueryFilter filter)
      : ClosestRayResultCallback(from, to), filter_(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter_.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
    // The base class does not keep the shape info, so the index is copied out here. Bullet calls
    // this for closer and closer hits, so the last value belongs to the hit that is returned.
    childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    return ClosestRayResultCallback::addSingleResult(result, normalInWorld);
  }
  int childIndex = -1;

 private:
  QueryFilter filter_;
};

class AllRays : public btCollisionWorld::AllHitsRayResultCallback {
 public:
  AllRays(const btVector3& from, const btVector3& to, QueryFilter filter)
      : AllHitsRayResultCallback(from, to), filter_(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter_.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
    // Pushed once per hit, as the base class does with its arrays, so index i here belongs to
    // index i in m_collisionObjects.
    childIndices.push_back(result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1);
    return AllHitsRayResultCallback::addSingleResult(result, normalInWorld);
  }
  std::vector<int> childIndices;

 private:
  QueryFilter filter_;
};

class ClosestSweep : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  ClosestSweep(const btVector3& from, const btVector3& to, QueryFilter filter)
      : ClosestConvexResultCallback(from, to), filter_(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter_.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                           bool normalInWorld) override {
    childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorld);
  }
  int childIndex = -1;

 private:
  QueryFilter filter_;
};

class Overlaps : public btCollisionWorld::ContactResultCallback {
 public:
  Overlaps(const btCollisionObject* probe, QueryFilter filter) : probe_(probe), filter_(filter) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return object != probe_ && filter_.Accepts(object);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    // Bullet also reports points where the shapes are still apart; a positive distance is no
    // overlap.
    if (cp.getDistance() > 0) return 0;
    // The probe can arrive on either side, so the hit is whichever object is not the probe.
    if (w0->getCollisionObject() == probe_) {
      hits.emplace_back(w1->getCollisionObject(), i1);
    } else {
      hits.emplace_back(w0->getCollisionObject(), i0);
    }
    return 0;
  }
  std::vector<std::pair<const btCollisionObject*, int>> hits;

 private:
  const btCollisionObject* probe_;
  QueryFilter filter_;
};

// A direction needs some length because the callers normalise it. A distance of 0 or infinity
// passes, the latter to be capped by the caller, while NaN does not.
bool ValidRay(Vec3 origin, Vec3 direction, float maxDistance) {
  return IsFinite(origin) && IsFinite(direction) && glm::length(direction) > 1e-12f &&
         !std::isnan(maxDistance) && maxDistance >= 0.0f;
}

}  // namespace

bool PhysicsWorldInternal::Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance,
                                   uint32_t layerMask, QueryTriggers triggers) {
  if (!ValidRay(origin, direction, maxDistance)) return false;
  // Builds new and changed components, so a collider added a moment ago can be hit. Plain
  // transform moves are not looked at here; they need SyncTransforms or a step.
  Flush();
  float length = std::min(maxDistance, kMaxQueryDistance);
  Vec3 to = origin + glm::normalize(direction) * length;
  bool withTriggers = HitTriggers(triggers);
  ClosestRay ray(ToBt(origin), ToBt(to), QueryFilter{layerMask, withTriggers});
  world_->rayTest(ToBt(origin), ToBt(to), ray);
  if (!ray.hasHit()) return false;
  // The fraction refers to the capped length: 0.2 of a ray 50 long is a distance of 10.
  RaycastHit result = MakeHit(ray.m_collisionObject, ray.childIndex, ToVec(ray.m_hitPointWorld),
                              ToVec(ray.m_hitNormalWorld), ray.m_closestHitFraction * length);
  if (!result.collider) return false;
  if (hit) *hit = result;
  return true;
}

std::vector<RaycastHit> PhysicsWorldInternal::RaycastAll(Vec3 origin, Vec3 direction,
                                                         float maxDistance, uint32_t layerMask,
                                                         QueryTriggers triggers) {
  std::vector<RaycastHit> hits;
  if (!ValidRay(origin, direction, maxDistance)) return hits;
  Flush();
  float length = std::min(maxDistance, kMaxQueryDistance);
  Vec3 to = origin + glm::normalize(direction) * length;
  bool withTriggers = HitTriggers(triggers);
  AllRays ray(ToBt(origin), ToBt(to), QueryFilter{layerMask, withTriggers});
  world_->rayTest(ToBt(origin), ToBt(to), ray);
  for (int i = 0; i < ray.m_collisionObjects.size(); ++i) {
    RaycastHit h = MakeHit(ray.m_collisionObjects[i], ray.childIndices[static_cast<size_t>(i)],
                           ToVec(ray.m_hitPointWorld[i]), ToVec(ray.m_hitNormalWorld[i]),
                           ray.m_hitFractions[i] * length);
    if (h.collider) hits.push_back(h);
  }
  // Equal distances are ordered by serial, so the result does not depend on the order in which
  // Bullet walks its tree.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& x, const RaycastHit& y) {
    if (x.distance != y.distance) return x.distance < y.distance;
    return x.collider->serial() < y.collider->serial();
  });
  return hits;
}

bool PhysicsWorldInternal::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit* hit,
                                      float maxDistance, uint32_t layerMask,
                                      QueryTriggers triggers) {
  if (!ValidRay(origin, direction, maxDistance) || !std::isfinite(radius) || radius <= 0.0f) {
    return false;
  }
  Flush();
  float length = std::min(maxDistance, kMaxQueryDistance);
  Vec3 to = origin + glm::normalize(direction) * length;
  bool withTriggers = HitTriggers(triggers);
  btSphereShape sphere(radius);
  btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  btTransform until(btQuaternion::getIdentity(), ToBt(to));
  ClosestSweep sweep(from.getOrigin(), until.getOrigin(), QueryFilter{layerMask, withTriggers});
  world_->convexSweepTest(&sphere, from, until, sweep);
  if (!sweep.hasHit()) return false;
  // The distance is how far the sphere's centre travelled before it touched, not how far the hit
  // point lies from the origin.
  RaycastHit result =
      MakeHit(sweep.m_hitCollisionObject, sweep.childIndex, ToVec(sweep.m_hitPointWorld),
              ToVec(sweep.m_hitNormalWorld), sweep.m_closestHitFraction * length);
  if (!result.collider) return false;
  if (hit) *hit = result;
  return true;
}

std::vector<Collider*> PhysicsWorldInternal::OverlapSphere(Vec3 center, float radius,
                                                           uint32_t layerMask,
                                                           QueryTriggers triggers) {
  std::vector<Collider*> found;
  if (!IsFinite(center) || !std::isfinite(radius) || radius < 0.0f) return found;
  Flush();
  // A radius of 0 is accepted and tested as a sphere of 1e-4, which works as a point query.
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  bool withTriggers = HitTriggers(triggers);
  Overlaps overlaps(&probe, QueryFilter{layerMask, withTriggers});
  world_->contactTest(&probe, overlaps);
  for (auto& [object, index] : overlaps.hits) {
    Collider* collider = Resolve(object, index);
    // One collider can yield several contact points but is listed once.
    if (collider && std::find(found.begin(), found.end(), collider) == found.end()) {
      found.push_back(collider);
    }
  }
  std::sort(found.begin(), found.end(),
            [](Collider* x, Collider* y) { return x->serial() < y->serial(); });
  return found;
}

uint64_t PhysicsWorldInternal::StateHash() const {
  uint64_t hash = 1469598103934665603ull;
  // Serials and list order enter the hash, so two runs agree when they registered their bodies in
  // the same order and moved them alike. Poses are Bullet's, taken at the centre of mass.
  for (const Rigidbody* body : bodies_) {
    const btRigidBody& rb = body->bullet_->body;
    Mix(hash, &body->serial_, sizeof(body->serial_));
    MixVector(hash, rb.getWorldTransform().getOrigin());
    btQuaternion q = rb.getWorldTransform().getRotation();
    float values[4] = {q.x(), q.y(), q.z(), q.w()};
    Mix(hash, values, sizeof(values));
    MixVector(hash, rb.getLinearVelocity());
    MixVector(hash, rb.getAngularVelocity());
  }
  return hash;
}

}  // namespace engine
