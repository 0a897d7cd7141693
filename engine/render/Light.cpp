/*
 * Lists a light's settings by name for Fields and gives its object's forward axis as a unit
 * vector.
 */
#include "engine/render/Light.h"

#include "engine/core/Transform.h"

namespace engine {

void Light::DescribeFields(Fields& f) {
  f("type", type)("color", color)("intensity", intensity)("range", range)("shadows", shadows)(
      "shadowStrength", shadowStrength)("shadowDistance", shadowDistance);
}

Vec3 Light::direction() const {
  return glm::normalize(transform().forward());
}

}  // namespace engine
