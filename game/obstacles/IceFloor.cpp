#include "game/obstacles/IceFloor.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collision.h"
#include "game/obstacles/RiderRules.h"
#include "game/obstacles/RiderState.h"
#include "game/player/PlayerMovement.h"

namespace game {

void IceFloor::OnCollisionStay(const engine::Collision& collision) {
  PlayerMovement* character = CharacterOf(collision.gameObject());
  if (!character || IsLimp(*character)) return;
  RiderState::Of(*character).EnterIce(*this, weight);
  for (const engine::ObjectRef& known : riders_) {
    if (known.Get() == &character->gameObject()) return;
  }
  riders_.emplace_back(&character->gameObject());
}

// Left limp or standing, the character gets its own values back: a knock-down on the ice must not
// leave it sliding for the rest of the round.
void IceFloor::OnCollisionExit(const engine::Collision& collision) {
  PlayerMovement* character = CharacterOf(collision.gameObject());
  if (!character) return;
  std::erase_if(riders_, [&](const engine::ObjectRef& known) {
    return !known.Get() || known.Get() == &character->gameObject();
  });
  if (auto* state = character->GetComponent<RiderState>()) state->LeaveIce(*this);
}

void IceFloor::OnDisable() {
  for (const engine::ObjectRef& known : riders_) {
    engine::GameObject* object = known.Get();
    if (auto* state = object ? object->GetComponent<RiderState>() : nullptr) state->LeaveIce(*this);
  }
  riders_.clear();
}

}  // namespace game
