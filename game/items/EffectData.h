#pragma once

#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/items/ItemDataProperty.h"

namespace game {

// A walk effect: shown at the character's feet while it runs.
struct EffectData {
  ItemDataProperty property;
  engine::Vec3 pos{0.0f};    // local position
  engine::Vec3 rot{0.0f};    // local rotation, Euler degrees
  std::string effectPrefab;  // object template

  void DescribeFields(engine::Fields& f) {
    NestedField(f, "property", property);
    f("pos", pos)("rot", rot)("effectPrefab", effectPrefab);
  }
};

}  // namespace game
