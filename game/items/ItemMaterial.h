#pragma once

#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace engine {
class MeshRenderer;
}

namespace game {

// A material of the item catalogue, read from "Materials/NAME" under resources: a colour,
// optionally times a picture, and an emission. A body part wears several in order; they combine
// into the part's one renderer: colours multiply, the last picture given is drawn, emissions add.
struct ItemMaterial {
  engine::Vec4 color{1.0f};
  std::string texture;  // picture under resources; empty: none
  engine::Vec2 textureScale{1.0f};
  engine::Vec4 emission{0, 0, 0, 1};

  void DescribeFields(engine::Fields& f) {
    f("color", color)("texture", texture)("textureScale", textureScale)("emission", emission);
  }

  // This material laid over what the renderer shows so far.
  void LayOver(engine::MeshRenderer& renderer) const;
};

}  // namespace game
