/*
 * Presents the physics worlds of the active and persistent scenes as one. Queries go to each world
 * that exists and their results are merged: Nearest keeps the closest hit, and Gather collects
 * lists. The fixed step advances both worlds before events are delivered from either. Gravity is
 * the exception, as it concerns the active scene's world alone.
 */
#include "engine/physics/Physics.h"

#include <algorithm>
#include <array>
#include <functional>

#include "engine/core/App.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/physics/Collider.h"

namespace engine {

Physics::Physics(App& app) : app_(app), settings_(std::make_shared<PhysicsSettings>()) {}

// Either slot is null when that scene has no world, so callers have to check.
std::array<PhysicsWorld*, 2> Physics::Worlds() {
  return {app_.scenes().activeScene().FindExtension<PhysicsWorld>(),
          app_.scenes().persistentScene().FindExtension<PhysicsWorld>()};
}

void Physics::ForEachWorld(const std::function<void(PhysicsWorld&)>& visit) {
  // Both pointers are taken before the first visit, so `visit` must leave both worlds alive.
  for (PhysicsWorld* world : Worlds()) {
    if (world) visit(*world);
  }
}

// Each world writes to a local hit, and the caller's `hit`, which may be null, is written only on
// success. Hits at 4 and 2.5 yield the one at 2.5; on a tie the active scene's hit stays, because
// the comparison is strict.
bool Physics::Nearest(RaycastHit* hit,
                      const std::function<bool(PhysicsWorld&, RaycastHit*)>& query) {
  bool found = false;
  RaycastHit best;
  ForEachWorld([&](PhysicsWorld& world) {
    RaycastHit h;
    if (query(world, &h) && (!found || h.distance < best.distance)) {
      best = h;
      found = true;
    }
  });
  if (found && hit) *hit = best;
  return found;
}

void Physics::OnFixedStep() {
  float dt = app_.time().fixedDeltaTime();
  // A body whose object moved to the persistent scene stays in the active scene's world until
  // that scene unloads; then it is handed over with its velocity.
  if (auto* world = app_.scenes().activeScene().FindExtension<PhysicsWorld>()) world->Step(dt);
  if (auto* world = app_.scenes().persistentScene().FindExtension<PhysicsWorld>()) {
    world->Step(dt);
  }
  // Delivery waits until both steps are done, so handlers never see one world advanced and the
  // other still behind.
  ForEachWorld([](PhysicsWorld& world) { world.DeliverEvents(); });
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

// The persistent scene's world keeps its own gravity.
void Physics::SetGravity(Vec3 gravity) {
  ActiveWorld().SetGravity(gravity);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance,
                      uint32_t layerMask, QueryTriggers triggers) {
  return Nearest(hit, [&](PhysicsWorld& world, RaycastHit* h) {
    return world.Raycast(origin, direction, h, maxDistance, layerMask, triggers);
  });
}

std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                            uint32_t layerMask, QueryTriggers triggers) {
  auto hits = Gather<RaycastHit>([&](PhysicsWorld& world) {
    return world.RaycastAll(origin, direction, maxDistance, layerMask, triggers);
  });
  // Hits arrive grouped by world, so they need one common order: 1 and 6 from one world and 3 from
  // the other become 1, 3, 6. Equal distances keep the order in which they were gathered.
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance < b.distance;
  });
  return hits;
}

bool Physics::Linecast(Vec3 start, Vec3 end, RaycastHit* hit, uint32_t layerMask,
                       QueryTriggers triggers) {
  return Nearest(hit, [&](PhysicsWorld& world, RaycastHit* h) {
    return world.Linecast(start, end, h, layerMask, triggers);
  });
}

bool Physics::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit* hit,
                         float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
  return Nearest(hit, [&](PhysicsWorld& world, RaycastHit* h) {
    return world.SphereCast(origin, radius, direction, h, maxDistance, layerMask, triggers);
  });
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                              QueryTriggers triggers) {
  // Unlike RaycastAll, the result is not sorted, so callers cannot take the first collider as the
  // nearest.
  return Gather<Collider*>([&](PhysicsWorld& world) {
    return world.OverlapSphere(center, radius, layerMask, triggers);
  });
}

void Physics::SyncTransforms() {
  ForEachWorld([](PhysicsWorld& world) { world.SyncTransforms(); });
}

}  // namespace engine
