#include "game/match/MatchComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/match/FinishManager.h"
#include "game/match/GameManager.h"
#include "game/match/LoadingMapScreen.h"
#include "game/match/RunTimeManager.h"
#include "game/match/ScenePlaceholder.h"
#include "game/match/SpawnPlayers.h"

namespace game {

void RegisterMatchComponents(engine::ComponentRegistry& registry) {
  registry.Register<RunTimeManager>("RunTimeManager");
  registry.Register<GameManager>("GameManager");
  registry.Register<LoadingMapScreen>("LoadingMapScreen");
  registry.Register<FinishManager>("FinishManager");
  registry.Register<ScenePlaceholder>("ScenePlaceholder");
  registry.Register<SpawnPlayers>("SpawnPlayers");
}

}  // namespace game
