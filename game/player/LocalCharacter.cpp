/*
 * Ties characters to players by nickname: the local one comes from the network client, a
 * character's from its network view.
 */
#include "game/player/LocalCharacter.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

std::string LocalNickname(const engine::App& app) {
  auto* network = app.Service<net::NetworkService>();
  return network ? network->client().Nickname() : std::string();
}

std::string OwnerNickname(const engine::App& app, const engine::GameObject& character) {
  auto* view = character.GetComponent<net::NetworkView>();
  if (!view) return {};
  // Ownership can pass to another player, so the room's entry for the current owner comes before
  // the creator's name.
  if (auto* network = app.Service<net::NetworkService>(); network && network->client().InRoom()) {
    for (const auto& player : network->client().PlayerList()) {
      if (player.actor == view->OwnerActor()) return player.nickname;
    }
  }
  return view->CreatorNickname();
}

PlayerMovement* FindLocalCharacter(const engine::App& app) {
  std::string local = LocalNickname(app);
  for (auto* character : app.FindObjectsWithTag("Player")) {
    auto* movement = character->GetComponent<PlayerMovement>();
    if (!movement) continue;
    // Without a network the local name is empty, and so is that of a character with no view, so
    // the two still match.
    if (OwnerNickname(app, *character) == local) return movement;
  }
  return nullptr;
}

}  // namespace game
