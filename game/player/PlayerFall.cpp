/*
 * Sets the animator's "Fall" flag every frame from the state that PlayerMovement keeps, on the
 * owning peer only.
 */
#include "game/player/PlayerFall.h"

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"

namespace game {

void PlayerFall::Awake() {
  view = GetComponent<net::NetworkView>();
  movement = GetComponent<PlayerMovement>();
  anim = gameObject().GetComponentInChildren<engine::Animator>(true);
  if (movement) whatIsGround = movement->whatIsGround;
}

void PlayerFall::Update() {
  if (!anim || !movement || (view && !view->IsMine())) return;
  if (movement->grounded || !movement->canMove) {
    anim->SetBool("Fall", false);
    return;
  }
  // isDashing is an optional callback, and unset counts as not dashing. During a dash the flag
  // keeps its last value.
  bool dashing = movement->isDashing && movement->isDashing();
  if (!dashing) anim->SetBool("Fall", true);
}

}  // namespace game
