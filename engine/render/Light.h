#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// Directional: the sun, shining along its object's forward axis; the first enabled one lights the
// scene and, with shadows on, casts shadows over shadowDistance metres around the camera.
// Point: a lamp at its object's position that lights what lies within range metres, fading to
// nothing at the range; it casts no shadows. Each mesh is lit by the few nearest point lights that
// reach it (PointLightSelection).
class Light : public Component {
 public:
  enum class Type { Directional, Point };

  void DescribeFields(Fields& f) override;

  Vec3 direction() const;

  Type type = Type::Directional;
  Vec4 color{1.0f, 0.96f, 0.88f, 1.0f};
  float intensity = 1.0f;
  float range = 10.0f;          // point lights
  bool shadows = true;          // directional lights
  float shadowStrength = 0.7f;  // 0: no darkening, 1: no light at all in shadow
  float shadowDistance = 40.0f;
};

PARTYRUN_JSON_ENUM(Light::Type,
                   {{Light::Type::Directional, "Directional"}, {Light::Type::Point, "Point"}})

}  // namespace engine
