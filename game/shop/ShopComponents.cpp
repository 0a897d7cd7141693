/*
 * Adds the shop's three components to the given registry, each under a string equal to its class
 * name.
 */
#include "game/shop/ShopComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/shop/BalanceValueUI.h"
#include "game/shop/ShopItemPanel.h"
#include "game/shop/ShopManager.h"

namespace game {

void RegisterShopComponents(engine::ComponentRegistry& registry) {
  registry.Register<BalanceValueUI>("BalanceValueUI");
  registry.Register<ShopItemPanel>("ShopItemPanel");
  registry.Register<ShopManager>("ShopManager");
}

}  // namespace game
