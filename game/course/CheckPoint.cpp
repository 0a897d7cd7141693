/*
 * Records where a character of this peer returns after a fall: for a bot in its own
 * PlayerMovement, for the player in the scene's CourseRespawn. CheckPointTrigger reads both.
 */
#include "game/course/CheckPoint.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/course/CourseRespawn.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"

namespace game {

void CheckPoint::Start() {
  if (!checkPointPos) checkPointPos.Set(&gameObject());
  // Called for its side effect: the instance exists from now on and records spawn points before a
  // checkpoint is reached.
  CourseRespawn::Of(app());
}

void CheckPoint::OnTriggerEnter(engine::Collider& other) {
  // The collider may sit on a child, while the view and movement are looked up on the topmost
  // object.
  engine::GameObject* root = &other.gameObject();
  while (root->parent()) root = root->parent();
  auto* view = root->GetComponent<net::NetworkView>();
  auto* movement = root->GetComponent<PlayerMovement>();
  if (!view || !movement || !view->IsMine()) return;
  if (movement->isBot) {
    movement->checkPointSelf.Set(checkPointPos.Get() ? checkPointPos.Get() : &gameObject());
    return;
  }
  CourseRespawn::Of(app()).checkPoint = transform().position();
}

}  // namespace game
