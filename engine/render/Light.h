#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace engine {

// The sun: one directional light shining along its object's forward axis. With shadows on it
// casts shadows over shadowDistance metres around the camera.
class Light : public Component {
 public:
  void DescribeFields(Fields& f) override;

  Vec3 direction() const;

  Vec4 color{1.0f, 0.96f, 0.88f, 1.0f};
  float intensity = 1.0f;
  bool shadows = true;
  float shadowStrength = 0.7f;  // 0: no darkening, 1: no light at all in shadow
  float shadowDistance = 40.0f;
};

}  // namespace engine
