/*
 * Registers the HUD components under the names by which the registry knows them. A new HUD
 * component needs its own line here, and renaming a string changes its lookup key.
 */
#include "game/hud/HudComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/hud/CanvasGameManager.h"
#include "game/hud/ExitMatchUI.h"
#include "game/hud/IfInMatch.h"
#include "game/hud/SpectateManager.h"

namespace game {

void RegisterHudComponents(engine::ComponentRegistry& registry) {
  registry.Register<CanvasGameManager>("CanvasGameManager");
  registry.Register<SpectateManager>("SpectateManager");
  registry.Register<ExitMatchUI>("ExitMatchUI");
  registry.Register<IfInMatch>("IfInMatch");
}

}  // namespace game
