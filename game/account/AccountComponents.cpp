/*
 * Enters the account screens' components in a registry under fixed names. Each string must match
 * what scene files write, so it has to stay the same even if the class behind it is renamed.
 */
#include "game/account/AccountComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/account/AuthUserManager.h"
#include "game/account/GameDataManager.h"
#include "game/account/InAppUpdateManager.h"
#include "game/account/IntroManager.h"
#include "game/account/LogoutButton.h"

namespace game {

void RegisterAccountComponents(engine::ComponentRegistry& registry) {
  registry.Register<AuthUserManager>("AuthUserManager");
  registry.Register<GameDataManager>("GameDataManager");
  registry.Register<InAppUpdateManager>("InAppUpdateManager");
  registry.Register<IntroManager>("IntroManager");
  registry.Register<LogoutButton>("LogoutButton");
}

}  // namespace game
