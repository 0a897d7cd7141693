#pragma once

#include <string>

#include "engine/core/Fields.h"
#include "game/items/ItemDataProperty.h"

namespace game {

// The idle animation a character plays in the lobby preview.
struct AnimationData {
  ItemDataProperty property;
  std::string animClip;  // animation controller under "Anim/Controllers"

  void DescribeFields(engine::Fields& f) {
    NestedField(f, "property", property);
    f("animClip", animClip);
  }
};

}  // namespace game
