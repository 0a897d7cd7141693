#include "game/hud/HudComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/hud/CanvasGameManager.h"

namespace game {

void RegisterHudComponents(engine::ComponentRegistry& registry) {
  registry.Register<CanvasGameManager>("CanvasGameManager");
}

}  // namespace game
