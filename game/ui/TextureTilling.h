#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// Scrolls the texture of the object's material by (speedX, speedY) repeats per second.
class TextureTilling : public engine::Component {
 public:
  void Update() override;
  void DescribeFields(engine::Fields& f) override { f("speedX", speedX)("speedY", speedY); }

  float speedX = 1.0f;
  float speedY = 1.0f;
};

}  // namespace game
