#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

class App;
class Scene;

// Steps the world of every scene in play once per fixed tick, then delivers that tick's trigger
// and collision events. Queries look at the active scene and the scene of objects that survive
// loads: each is written once over that list of worlds.
class Physics : public AppService {
 public:
  explicit Physics(App& app);

  void OnFixedStep() override;

  PhysicsSettings& settings() { return *settings_; }
  std::shared_ptr<PhysicsSettings> sharedSettings() const { return settings_; }
  void IgnoreLayerCollision(int a, int b, bool ignore = true) {
    settings_->IgnoreLayerCollision(a, b, ignore);
  }
  bool GetIgnoreLayerCollision(int a, int b) const {
    return settings_->GetIgnoreLayerCollision(a, b);
  }

  PhysicsWorld& World(Scene& scene);
  PhysicsWorld& ActiveWorld();
  // Gravity of the active scene's world (every map sets its own).
  Vec3 gravity();
  void SetGravity(Vec3 gravity);

  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit = nullptr,
               float maxDistance = kDefaultMaxDistance, uint32_t layerMask = kAllLayers,
               QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction,
                                     float maxDistance = kDefaultMaxDistance,
                                     uint32_t layerMask = kAllLayers,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool Linecast(Vec3 start, Vec3 end, RaycastHit* hit = nullptr, uint32_t layerMask = kAllLayers,
                QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit* hit = nullptr,
                  float maxDistance = kDefaultMaxDistance, uint32_t layerMask = kAllLayers,
                  QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  void SyncTransforms();

 private:
  // The active scene's world, then the persistent scene's; either may not exist yet.
  std::array<PhysicsWorld*, 2> Worlds();
  void ForEachWorld(const std::function<void(PhysicsWorld&)>& visit);
  // The nearest hit of a query over every world; on equal distances the earlier world's.
  bool Nearest(RaycastHit* hit, const std::function<bool(PhysicsWorld&, RaycastHit*)>& query);
  // Every world's results, in the order of the worlds.
  template <typename T, typename Query>
  std::vector<T> Gather(Query query) {
    std::vector<T> all;
    ForEachWorld([&](PhysicsWorld& world) {
      auto more = query(world);
      all.insert(all.end(), more.begin(), more.end());
    });
    return all;
  }

  App& app_;
  std::shared_ptr<PhysicsSettings> settings_;
};

}  // namespace engine
