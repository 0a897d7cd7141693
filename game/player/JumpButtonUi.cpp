/*
 * Passes a press on the button to the local player's character and tracks whether it is held. The
 * character is looked up at the first enable and again on a press if the reference is no longer
 * alive, so a press with no character found only sets the held flag.
 */
#include "game/player/JumpButtonUi.h"

#include "engine/core/App.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerMovement.h"

namespace game {

void JumpButtonUi::OnEnable() {
  if (searched_) return;
  searched_ = true;
  if (auto* character = FindLocalCharacter(app())) {
    playerMovement = character->RefTo<PlayerMovement>();
  }
}

void JumpButtonUi::OnPointerDown(engine::PointerEventData&) {
  isHolding = true;
  // The character may have been spawned after the button was first shown.
  if (!playerMovement.Alive()) {
    if (auto* character = FindLocalCharacter(app())) {
      playerMovement = character->RefTo<PlayerMovement>();
    }
  }
  if (PlayerMovement* movement = playerMovement.Get()) movement->RequestJump();
}

void JumpButtonUi::OnPointerUp(engine::PointerEventData&) {
  isHolding = false;
}

}  // namespace game
