#include "game/player/PlayerComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/player/InputManager.h"
#include "game/player/JumpButtonUi.h"
#include "game/player/MobileController.h"
#include "game/player/NetworkPlayerController.h"
#include "game/player/PlayerMovement.h"

namespace game {

void RegisterPlayerComponents(engine::ComponentRegistry& registry) {
  registry.Register<PlayerMovement>("PlayerMovement");
  registry.Register<InputManager>("InputManager");
  registry.Register<MobileController>("MobileController");
  registry.Register<JumpButtonUi>("JumpButtonUi");
  registry.Register<NetworkPlayerController>("NetworkPlayerController");
}

}  // namespace game
