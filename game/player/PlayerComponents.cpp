/*
 * Binds each player component type to the string name under which the registry knows it, in one
 * call that takes the registry to fill.
 */
#include "game/player/PlayerComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/player/BotCheckPoint.h"
#include "game/player/BotController.h"
#include "game/player/CameraCollision.h"
#include "game/player/DemoCourse.h"
#include "game/player/DemoFollowCamera.h"
#include "game/player/InputManager.h"
#include "game/player/JumpButtonUi.h"
#include "game/player/MobileController.h"
#include "game/player/NameTag.h"
#include "game/player/NetworkPlayerController.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerFall.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerRagdoll.h"
#include "game/player/RagdollActiver.h"

namespace game {

void RegisterPlayerComponents(engine::ComponentRegistry& registry) {
  // The strings are what scene and template files refer to, so renaming a class leaves them
  // unchanged, while changing a string breaks files that still use the old one. A new component
  // needs its own line here before those files can name it. MovingGround has no entry because it
  // is a service of the App and not a component.
  registry.Register<PlayerMovement>("PlayerMovement");
  registry.Register<PlayerRagdoll>("PlayerRagdoll");
  registry.Register<PlayerFall>("PlayerFall");
  registry.Register<RagdollActiver>("RagdollActiver");
  registry.Register<InputManager>("InputManager");
  registry.Register<MobileController>("MobileController");
  registry.Register<JumpButtonUi>("JumpButtonUi");
  registry.Register<NetworkPlayerController>("NetworkPlayerController");
  registry.Register<DemoFollowCamera>("DemoFollowCamera");
  registry.Register<DemoCourse>("DemoCourse");
  registry.Register<BotController>("BotController");
  registry.Register<BotCheckPoint>("BotCheckPoint");
  registry.Register<NameTag>("NameTag");
  registry.Register<PlayerCamera>("PlayerCamera");
  registry.Register<CameraCollision>("CameraCollision");
}

}  // namespace game
