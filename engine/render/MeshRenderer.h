#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/render/PrimitiveMesh.h"

namespace engine {

// Draws one primitive shape at its object's transform with its material: a colour (alpha below 1
// blends it over what lies behind), optionally multiplied by a picture from the resources, and an
// emission colour added unlit (glowing parts stay bright in shadow and at night).
class MeshRenderer : public Component {
 public:
  void DescribeFields(Fields& f) override;

  // The texture coordinates at this time in seconds: the scale, the offset, and the scroll moved
  // on by the time (conveyor belts, water), kept within one repeat of the picture.
  Vec4 UvTransform(double seconds) const;

  PrimitiveType mesh = PrimitiveType::Box;
  Vec4 color{1.0f};
  std::string texture;        // picture name under resources ("Textures/Belt"); empty: none
  Vec2 textureScale{1.0f};    // repeats of the picture across each face
  Vec2 textureOffset{0.0f};   // in repeats
  Vec2 textureScroll{0.0f};   // repeats per second
  Vec4 emission{0, 0, 0, 1};  // rgb added unlit; black: none
  bool castShadows = true;
  bool receiveShadows = true;
};

}  // namespace engine
