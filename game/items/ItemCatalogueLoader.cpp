/*
 * Loads the App's catalogue early; if it is already loaded, nothing further happens.
 */
#include "game/items/ItemCatalogueLoader.h"

#include "game/items/ItemCatalogue.h"

namespace game {

void ItemCatalogueLoader::Awake() {
  ItemCatalogue::Of(app());
}

}  // namespace game
