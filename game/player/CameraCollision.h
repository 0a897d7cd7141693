#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace game {

// On the main camera under the orbit rig's pivot: scenery between the pivot and the camera pulls
// the camera in towards the pivot, and it eases back out once the way is clear. Triggers (the
// finish, checkpoints) never pull it in.
class CameraCollision : public engine::Component {
 public:
  static constexpr uint32_t kDefaultLayers = ~(1u << 8);  // everything but the characters

  void OnEnable() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("collisionLayers", collisionLayers)("minDistance", minDistance)("maxDistance", maxDistance)(
        "smooth", smooth);
  }

  // How far from the pivot the camera should stand when a wall was hit `hitDistance` away (no
  // hit: a negative distance): 0.9 of the way to the wall, within minDistance..maxDistance.
  static float WantedDistance(float hitDistance, float minDistance, float maxDistance);

  uint32_t collisionLayers = kDefaultLayers;
  float minDistance = 1.0f;
  float maxDistance = 4.0f;
  float smooth = 10.0f;
  engine::Vec3 dollyDir{0.0f, 0.0f, -1.0f};
  float distance = 4.0f;

 private:
  bool measured_ = false;
};

}  // namespace game
