#include "engine/render/MeshRenderer.h"

namespace engine {

void MeshRenderer::DescribeFields(Fields& f) {
  f("mesh", mesh)("color", color)("castShadows", castShadows)("receiveShadows", receiveShadows);
}

}  // namespace engine
