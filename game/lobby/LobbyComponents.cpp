/*
 * Ties the loading and lobby component classes to the text keys under which the engine's registry
 * knows them, all in one call.
 */
#include "game/lobby/LobbyComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "game/lobby/CircleTransition.h"
#include "game/lobby/ConnectAndLoad.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/MoveScene.h"
#include "game/lobby/PingCounter.h"
#include "game/lobby/PlayerOnline.h"
#include "game/lobby/RegionButtonManager.h"
#include "game/lobby/RoomManager.h"
#include "game/lobby/RoomPlayerList.h"
#include "game/lobby/StartMatchLobby.h"

namespace game {

void RegisterLobbyComponents(engine::ComponentRegistry& registry) {
  // Each key is spelled like its class but is independent of it: a class can be renamed in code
  // without touching scene files as long as its string stays the same.
  registry.Register<CircleTransition>("CircleTransition");
  registry.Register<ConnectAndLoad>("ConnectAndLoad");
  registry.Register<LobbyManager>("LobbyManager");
  registry.Register<MoveScene>("MoveScene");
  registry.Register<PingCounter>("PingCounter");
  registry.Register<PlayerOnline>("PlayerOnline");
  registry.Register<RegionButtonManager>("RegionButtonManager");
  registry.Register<RoomManager>("RoomManager");
  registry.Register<RoomPlayerList>("RoomPlayerList");
  registry.Register<StartMatchLobby>("StartMatchLobby");
}

}  // namespace game
