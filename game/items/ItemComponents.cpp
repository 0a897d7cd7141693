/*
 * Ties each item component class to the name the registry knows it by.
 */
#include "game/items/ItemComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/items/BIGMODEPLAYER.h"
#include "game/items/ItemCatalogueLoader.h"
#include "game/items/PlayerName.h"
#include "game/items/PlayerSkin.h"
#include "game/items/PlayerSound.h"

namespace game {

// Register takes the class as a template argument, so a new component needs both its header above
// and a line here.
void RegisterItemComponents(engine::ComponentRegistry& registry) {
  registry.Register<PlayerSkin>("PlayerSkin");
  registry.Register<PlayerName>("PlayerName");
  registry.Register<PlayerSound>("PlayerSound");
  registry.Register<BIGMODEPLAYER>("BIGMODEPLAYER");
  registry.Register<ItemCatalogueLoader>("ItemCatalogueLoader");
}

}  // namespace game
