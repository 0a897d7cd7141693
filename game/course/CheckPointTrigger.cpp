/*
 * Returns a fallen character to its respawn point by way of an RPC. While a character of this peer
 * stays in the zone, OnTriggerStay calls TeleportPlayer on all peers with the character's view id.
 * Each receiver looks that id up, and only the character's owner goes on to move it. The RPC is
 * registered and sent through the zone's own NetworkView, so without one the zone does nothing.
 */
#include "game/course/CheckPointTrigger.h"

#include <optional>
#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/CourseRespawn.h"
#include "game/course/PipeTravel.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

std::optional<engine::Vec3> PositionOf(const engine::ObjectRef& marker) {
  if (!marker.Get()) return std::nullopt;
  return marker.Get()->transform().position();
}

}  // namespace

void CheckPointTrigger::Awake() {
  if (auto* view = View()) {
    view->RegisterRpc("TeleportPlayer", *this, &CheckPointTrigger::TeleportPlayer);
  }
}

// Made once the scene is built, so the spawn points are seen before the round starts.
void CheckPointTrigger::Start() {
  CourseRespawn::Of(app());
}

net::NetworkView* CheckPointTrigger::View() const {
  return GetComponent<net::NetworkView>();
}

void CheckPointTrigger::OnTriggerStay(engine::Collider& other) {
  engine::GameObject* root = &other.gameObject();
  while (root->parent()) root = root->parent();
  auto* character = root->GetComponent<net::NetworkView>();
  if (!character || !character->IsMine() || !View()) return;
  View()->RPC("TeleportPlayer", net::RpcMode::All, character->ViewId());
}

void CheckPointTrigger::TeleportPlayer(int32_t playerId, const net::RPCInfo& info) {
  auto* network = app().Service<net::NetworkService>();
  net::NetworkView* view = network ? network->FindView(playerId) : nullptr;
  if (!view) return;
  // The id is just an argument, so the sender is compared with the owner; otherwise one peer could
  // move another peer's character.
  if (!view->SentByOwner(info)) {
    app().log().Warning("fall zone: TeleportPlayer for object " + std::to_string(playerId) +
                        " from actor " + std::to_string(info.sender) +
                        " ignored: it is not the character's owner");
    return;
  }
  // The owner's position prevails on every peer through the streamed body.
  if (!view->IsMine()) return;
  engine::GameObject& character = view->gameObject();
  // Tested before the velocity is cleared, so a character with PipeTravel keeps both its motion
  // and its place.
  if (character.GetComponent<PipeTravel>()) return;
  auto* body = character.GetComponent<engine::Rigidbody>();
  if (body) body->SetVelocity(engine::Vec3(0.0f));
  auto* movement = character.GetComponent<PlayerMovement>();
  if (!movement) return;
  CourseRespawn& respawn = CourseRespawn::Of(app());
  std::optional<engine::Vec3> target;
  if (movement->isBot) {
    target = PositionOf(movement->checkPointSelf);
    // A bot without a checkPointSelf goes to its targetDirection marker; the spawn point below is
    // tried only when that is unset too.
    if (!target) target = PositionOf(movement->targetDirection);
  } else {
    target = respawn.checkPoint;
  }
  // Before any checkpoint of this map the character goes back to where it started.
  if (!target) target = respawn.SpawnOf(playerId);
  // With neither a checkpoint nor a recorded spawn the character stays where it is, though its
  // velocity is already zero.
  if (!target) return;
  character.transform().SetPosition(*target);
  // Set along with the transform so that the physics body and the object agree on the new place.
  if (body) body->SetPosition(*target);
}

}  // namespace game
