/*
 * Builds the one registry through which content names become components. Each module contributes
 * its own registration function, and this code just calls them all on the same object: the
 * engine's groups, then the network's, then the game's.
 */
#include "game/GameComponents.h"

#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/input/InputControls.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"
#include "game/account/AccountComponents.h"
#include "game/course/CourseComponents.h"
#include "game/customise/CustomiseComponents.h"
#include "game/hud/HudComponents.h"
#include "game/items/ItemComponents.h"
#include "game/lobby/LobbyComponents.h"
#include "game/match/MatchComponents.h"
#include "game/obstacles/ObstacleComponents.h"
#include "game/player/PlayerComponents.h"
#include "game/shop/ShopComponents.h"
#include "game/ui/UiHelperComponents.h"
#include "net/view/NetComponents.h"

namespace game {

// Each call builds a fresh, fully filled registry and shares ownership with the caller, so two
// calls give two separate registries. Code that needs the same one should pass the pointer on.
std::shared_ptr<engine::ComponentRegistry> MakeGameRegistry() {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  engine::RegisterPhysicsComponents(*registry);
  engine::RegisterUiComponents(*registry);
  engine::RegisterInputComponents(*registry);
  engine::RegisterAnimComponents(*registry);
  engine::RegisterAudioComponents(*registry);
  engine::RegisterRenderSceneComponents(*registry);
  engine::RegisterRenderComponents(*registry);
  net::RegisterNetComponents(*registry);
  // A new game module needs its call in this list; without it, its components stay unknown to
  // scenes and templates even though they compile and link.
  RegisterMatchComponents(*registry);
  RegisterPlayerComponents(*registry);
  RegisterCourseComponents(*registry);
  RegisterObstacleComponents(*registry);
  RegisterHudComponents(*registry);
  RegisterItemComponents(*registry);
  RegisterUiHelperComponents(*registry);
  RegisterAccountComponents(*registry);
  RegisterLobbyComponents(*registry);
  RegisterCustomiseComponents(*registry);
  RegisterShopComponents(*registry);
  return registry;
}

}  // namespace game
