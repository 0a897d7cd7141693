#pragma once

#include "engine/core/Component.h"

namespace game {

// Holds the place of a scene whose own components come later: it records that the scene was
// loaded, so a match can be followed through it.
class ScenePlaceholder : public engine::Component {
 public:
  void Start() override;
};

}  // namespace game
