#include "engine/physics/Physics.h"

#include <algorithm>
#include <array>

#include "engine/core/App.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/Collider.h"

namespace engine {

Physics::Physics(App& app) : app_(app), settings_(std::make_shared<PhysicsSettings>()) {}

std::array<PhysicsWorld*, 2> Physics::Worlds() {
  return {app_.scenes().activeScene().FindExtension<PhysicsWorld>(),
          app_.scenes().persistentScene().FindExtension<PhysicsWorld>()};
}

void Physics::OnFixedStep() {
  float dt = app_.time().fixedDeltaTime();
  // A body whose object moved to the persistent scene stays in the active scene's world until
  // that scene unloads; then it is handed over with its velocity.
  if (auto* world = app_.scenes().activeScene().FindExtension<PhysicsWorld>()) world->Step(dt);
  if (auto* world = app_.scenes().persistentScene().FindExtension<PhysicsWorld>()) {
    world->Step(dt);
  }
  for (PhysicsWorld* world : Worlds()) {
    if (world) world->DeliverEvents();
  }
}

PhysicsWorld& Physics::World(Scene& scene) {
  return scene.Extension<PhysicsWorld>();
}

PhysicsWorld& Physics::ActiveWorld() {
  return World(app_.scenes().activeScene());
}

Vec3 Physics::gravity() {
  return ActiveWorld().gravity();
}

void Physics::SetGravity(Vec3 gravity) {
  ActiveWorld().SetGravity(gravity);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance,
                      uint32_t layerMask, QueryTriggers triggers) {
  bool found = false;
  RaycastHit best;
  for (PhysicsWorld* world : Worlds()) {
    if (!world) continue;
    RaycastHit h;
    if (world->Raycast(origin, direction, &h, maxDistance, layerMask, triggers) &&
        (!found || h.distance < best.distance)) {
      best = h;
      found = true;
    }
  }
  if (found && hit) *hit = best;
  return found;
}

std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggers triggers) {
  std::vector<RaycastHit> hits;
  for (PhysicsWorld* world : Worlds()) {
    if (!world) continue;
    auto more = world->RaycastAll(origin, direction, maxDistance, layerMask, triggers);
    hits.insert(hits.end(), more.begin(), more.end());
  }
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance < b.distance;
  });
  return hits;
}

bool Physics::Linecast(Vec3 start, Vec3 end, RaycastHit* hit, uint32_t layerMask,
                       QueryTriggers triggers) {
  Vec3 delta = end - start;
  float length = glm::length(delta);
  if (!(length > 0.0f)) return false;
  return Raycast(start, delta, hit, length, layerMask, triggers);
}

bool Physics::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit* hit,
                         float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  bool found = false;
  RaycastHit best;
  for (PhysicsWorld* world : Worlds()) {
    if (!world) continue;
    RaycastHit h;
    if (world->SphereCast(origin, radius, direction, &h, maxDistance, layerMask, triggers) &&
        (!found || h.distance < best.distance)) {
      best = h;
      found = true;
    }
  }
  if (found && hit) *hit = best;
  return found;
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
  std::vector<Collider*> found;
  for (PhysicsWorld* world : Worlds()) {
    if (!world) continue;
    auto more = world->OverlapSphere(center, radius, layerMask, triggers);
    found.insert(found.end(), more.begin(), more.end());
  }
  return found;
}

void Physics::SyncTransforms() {
  for (PhysicsWorld* world : Worlds()) {
    if (world) world->SyncTransforms();
  }
}

}  // namespace engine
