#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

class App;
class Collider;
class GameObject;
class PhysicsWorldInternal;

inline constexpr float kDefaultMaxDistance = std::numeric_limits<float>::infinity();

// The dynamics world of one scene, as its users see it. Components register themselves when
// enabled (through PhysicsWorldInternal.h, which holds the Bullet side); the Physics service
// steps it once per fixed tick.
class PhysicsWorld : public SceneExtension {
 public:
  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of the scene that holds the object.
  static PhysicsWorld* Of(const GameObject& object);

  Scene& scene() const;
  App& app() const;
  Vec3 gravity() const;
  void SetGravity(Vec3 gravity);
  PhysicsSettings& settings() const;

  // One fixed step: game moves to bodies, simulate, bodies back to transforms, contacts
  // collected. Events wait for DeliverEvents.
  void Step(float dt);
  // Trigger and collision events of the last step, in a stable order.
  void DeliverEvents();
  // Makes new colliders and moved transforms visible to queries before the next step.
  void SyncTransforms();

  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit = nullptr,
               float maxDistance = kDefaultMaxDistance, uint32_t layerMask = kAllLayers,
               QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Every hit along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction,
                                     float maxDistance = kDefaultMaxDistance,
                                     uint32_t layerMask = kAllLayers,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool Linecast(Vec3 start, Vec3 end, RaycastHit* hit = nullptr, uint32_t layerMask = kAllLayers,
                QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Sweeps a sphere; a collider that already overlaps it at the origin is not reported.
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit* hit = nullptr,
                  float maxDistance = kDefaultMaxDistance, uint32_t layerMask = kAllLayers,
                  QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders that touch or lie inside the sphere, in the order they were added.
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);

  // A hash of every body's pose and velocities, for comparing runs.
  uint64_t StateHash() const;
  size_t BodyCount() const;
  size_t ColliderCount() const;
  int64_t stepCount() const;

 private:
  friend class PhysicsWorldInternal;
  std::unique_ptr<PhysicsWorldInternal> internal_;
};

}  // namespace engine
