/*
 * Binds the match flow's component classes to the text names that scene and template files use for
 * them. The template argument picks the class and the string is what the files hold, so a class
 * can be renamed freely, while a changed string no longer matches files written with the old one.
 * The registration has to run before such a file is loaded.
 */
#include "game/match/MatchComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/match/FinishManager.h"
#include "game/match/GameManager.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/MapLoader.h"
#include "game/match/PlayTimeController.h"
#include "game/match/QualifiedManager.h"
#include "game/match/ResultManager.h"
#include "game/match/RunTimeManager.h"
#include "game/match/ScenePlaceholder.h"
#include "game/match/SpawnPlayers.h"
#include "game/match/WinManager.h"

namespace game {

void RegisterMatchComponents(engine::ComponentRegistry& registry) {
  registry.Register<RunTimeManager>("RunTimeManager");
  registry.Register<GameManager>("GameManager");
  registry.Register<LoadingMapScreen>("LoadingMapScreen");
  registry.Register<MapLoader>("MapLoader");
  registry.Register<FinishManager>("FinishManager");
  registry.Register<ScenePlaceholder>("ScenePlaceholder");
  registry.Register<SpawnPlayers>("SpawnPlayers");
  registry.Register<QualifiedManager>("QualifiedManager");
  registry.Register<WinManager>("WinManager");
  registry.Register<ResultManager>("ResultManager");
  registry.Register<PlayTimeController>("PlayTimeController");
}

}  // namespace game
