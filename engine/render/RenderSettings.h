#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace engine {

// A scene's ambient light and linear fog (from fogStartDistance, where it begins, to
// fogEndDistance, where only the fog colour is left). Without one a scene has a dim ambient light
// and no fog.
class RenderSettings : public Component {
 public:
  void DescribeFields(Fields& f) override;

  Vec4 ambientLight{0.35f, 0.38f, 0.45f, 1.0f};
  bool fog = false;
  Vec4 fogColor{0.5f, 0.6f, 0.7f, 1.0f};
  float fogStartDistance = 30.0f;
  float fogEndDistance = 120.0f;
};

}  // namespace engine
