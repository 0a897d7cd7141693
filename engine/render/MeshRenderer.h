#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/render/PrimitiveMesh.h"

namespace engine {

// Draws one primitive shape at its object's transform in a flat material colour (alpha below 1
// blends it over what lies behind).
class MeshRenderer : public Component {
 public:
  void DescribeFields(Fields& f) override;

  PrimitiveType mesh = PrimitiveType::Box;
  Vec4 color{1.0f};
  bool castShadows = true;
  bool receiveShadows = true;
};

}  // namespace engine
