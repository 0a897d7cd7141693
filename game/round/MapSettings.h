#pragma once

#include "engine/core/Fields.h"

namespace game {

// How a map is tuned when its round starts; the map record carries it as "Settings".
struct MapSettings {
  float gravity = -20.0f;
  bool clampedMovement = false;
  bool useRigidbodyViewOnly = false;
  bool useBotMaxSpeed = false;
  bool useTimeFinish = true;

  void DescribeFields(engine::Fields& f);
};

}  // namespace game
