#include "engine/render/MeshRenderer.h"

#include <cmath>

namespace engine {

void MeshRenderer::DescribeFields(Fields& f) {
  f("mesh", mesh)("color", color)("texture", texture)("textureScale", textureScale)(
      "textureOffset", textureOffset)("textureScroll", textureScroll)("emission", emission)(
      "castShadows", castShadows)("receiveShadows", receiveShadows);
}

Vec4 MeshRenderer::UvTransform(double seconds) const {
  // Whole repeats are dropped in double precision, so a belt that has run for hours moves as
  // smoothly as in its first minute.
  auto shift = [seconds](float offset, float scroll) {
    double at = static_cast<double>(offset) + static_cast<double>(scroll) * seconds;
    return static_cast<float>(at - std::floor(at));
  };
  return {textureScale.x, textureScale.y, shift(textureOffset.x, textureScroll.x),
          shift(textureOffset.y, textureScroll.y)};
}

}  // namespace engine
