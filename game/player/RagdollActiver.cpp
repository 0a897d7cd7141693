/*
 * Narrows an obstacle's contacts down to knock-downs: it climbs from the touched object to its
 * root, checks tag, speed and ownership there, then leaves the rest to
 * PlayerRagdoll::ActiveRagdoll.
 */
#include "game/player/RagdollActiver.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/PlayerRagdoll.h"
#include "net/view/NetworkView.h"

namespace game {

void RagdollActiver::OnCollisionEnter(const engine::Collision& collision) {
  if (!enabled()) return;
  app().log().Info("I hit something");
  engine::GameObject* character = &collision.gameObject();
  while (character->parent()) character = character->parent();
  if (!character->CompareTag("Player")) return;
  if (useMinimumValue) {
    auto* body = GetComponent<engine::Rigidbody>();
    // An obstacle without a rigid body knocks nobody down in this mode, and a speed of exactly 5
    // is still too slow.
    if (!body || glm::length(body->velocity()) <= kMinimumSpeed) return;
  }
  app().log().Info("I hit a player");
  auto* ragdoll = character->GetComponent<PlayerRagdoll>();
  auto* view = character->GetComponent<net::NetworkView>();
  if (!ragdoll || ragdoll->ragdoll || !view || !view->IsMine()) return;
  ragdoll->ActiveRagdoll();
}

}  // namespace game
