/*
 * Answers the questions the obstacles ask about whatever touched them: which object is the
 * character, who drives it and what condition it is in. Most of the answers start from RiderRoot.
 */
#include "game/obstacles/RiderRules.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerRagdoll.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

// Walks up from the touched collider to the nearest object with a PlayerMovement, so a character
// parented under a platform is still found as itself. Without one, the topmost object is returned.
engine::GameObject& RiderRoot(engine::GameObject& touched) {
  for (engine::GameObject* o = &touched; o; o = o->parent()) {
    if (o->GetComponent<PlayerMovement>()) return *o;
  }
  return touched.transform().root().gameObject();
}

PlayerMovement* CharacterOf(engine::GameObject& touched) {
  return RiderRoot(touched).GetComponent<PlayerMovement>();
}

bool IsCharacter(engine::GameObject& touched) {
  if (touched.CompareTag("Player")) return true;
  engine::GameObject& root = RiderRoot(touched);
  return HasNetworkObject(root) && root.GetComponent<PlayerMovement>();
}

bool HasNetworkObject(const engine::GameObject& object) {
  return object.GetComponent<net::NetworkView>() != nullptr;
}

// An object without a network view counts as owned, so it is handled locally.
bool OwnedHere(const engine::GameObject& object) {
  auto* view = object.GetComponent<net::NetworkView>();
  return !view || view->IsMine();
}

bool IsLimp(const PlayerMovement& character) {
  auto* ragdoll = character.GetComponent<PlayerRagdoll>();
  return ragdoll && ragdoll->ragdoll;
}

bool InRoom(engine::App& app) {
  auto* network = app.Service<net::NetworkService>();
  return network && network->client().InRoom();
}

}  // namespace game
