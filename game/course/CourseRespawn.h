#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace game {

// Where this peer's characters come back after a fall, for the map scene that is loaded: the
// respawn point of the local player's own character (shared by every fall zone of the scene) and
// the spawn point of each character this peer owns, for a fall before any checkpoint. One per
// App and scene, so a new map starts without the last map's points.
class CourseRespawn : public engine::Component {
 public:
  // The scene's instance, made on first use.
  static CourseRespawn& Of(engine::App& app);

  void Update() override;

  // Where an owned character stood when the round started (or when this peer first saw it
  // placed, for one that came later).
  std::optional<engine::Vec3> SpawnOf(int32_t viewId) const;
  void RecordSpawns();

  std::optional<engine::Vec3> checkPoint;

 private:
  std::unordered_map<int32_t, engine::Vec3> spawns_;
};

}  // namespace game
