#pragma once

#include "engine/core/Component.h"

namespace game {

// Placed in the first scene: reads and checks the item catalogue when the game starts, so a broken
// record is in the log before anyone dresses a character.
class ItemCatalogueLoader : public engine::Component {
 public:
  void Awake() override;
};

}  // namespace game
