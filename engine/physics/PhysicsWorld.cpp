/*
 * Gives one scene its physics world as a thin front: apart from Linecast, Of and the destructor,
 * calls pass straight on to a PhysicsWorldInternal, which keeps Bullet out of the class's header.
 * Within a tick Step has to run before DeliverEvents, which sends what that step collected.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorldInternal.h"

namespace engine {

PhysicsWorld::PhysicsWorld(Scene& scene)
    : internal_(std::make_unique<PhysicsWorldInternal>(*this, scene)) {}

PhysicsWorld::~PhysicsWorld() {
  // Runs while internal_ is still whole, so components that are still registered are detached
  // before the Bullet objects are freed.
  internal_->Shutdown();
}

PhysicsWorld* PhysicsWorld::Of(const GameObject& object) {
  Scene* scene = object.scene();
  // An object outside a scene has no world, so callers must be ready for null.
  return scene ? &scene->Extension<PhysicsWorld>() : nullptr;
}

Scene& PhysicsWorld::scene() const {
  return internal_->scene();
}

App& PhysicsWorld::app() const {
  return internal_->app();
}

Vec3 PhysicsWorld::gravity() const {
  return internal_->gravity();
}

void PhysicsWorld::SetGravity(Vec3 gravity) {
  internal_->SetGravity(gravity);
}

PhysicsSettings& PhysicsWorld::settings() const {
  return internal_->settings();
}

void PhysicsWorld::Step(float dt) {
  internal_->Step(dt);
}

void PhysicsWorld::DeliverEvents() {
  internal_->DeliverEvents();
}

void PhysicsWorld::SyncTransforms() {
  internal_->SyncTransforms();
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance,
                           uint32_t layerMask, QueryTriggers triggers) {
  return internal_->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                                 uint32_t layerMask, QueryTriggers triggers) {
  return internal_->RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}

bool PhysicsWorld::Linecast(Vec3 start, Vec3 end, RaycastHit* hit, uint32_t layerMask,
                            QueryTriggers triggers) {
  Vec3 delta = end - start;
  float length = glm::length(delta);
  // Written as a negated test so that a NaN length is turned away too, along with two equal
  // points.
  if (!(length > 0.0f)) return false;
  // The unnormalised delta gives the direction and its length the reach: from (0, 0, 0) to (0, 3,
  // 4) the ray is 5 long.
  return Raycast(start, delta, hit, length, layerMask, triggers);
}

bool PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit* hit,
                              float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  return internal_->SphereCast(origin, radius, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                                   QueryTriggers triggers) {
  return internal_->OverlapSphere(center, radius, layerMask, triggers);
}

uint64_t PhysicsWorld::StateHash() const {
  return internal_->StateHash();
}

size_t PhysicsWorld::BodyCount() const {
  return internal_->BodyCount();
}

size_t PhysicsWorld::ColliderCount() const {
  return internal_->ColliderCount();
}

int64_t PhysicsWorld::stepCount() const {
  return internal_->stepCount();
}

}  // namespace engine
