#include "game/player/DemoFollowCamera.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerMovement.h"

namespace game {

void DemoFollowCamera::LateUpdate() {
  if (!target) {
    PlayerMovement* character = FindLocalCharacter(app());
    if (!character) return;
    target.Set(&character->gameObject());
    placed_ = false;
  }
  engine::Vec3 goal = target->transform().position();
  engine::Vec3 at = transform().position();
  // The first sight of a target snaps, so the camera does not fly in across the course.
  if (!placed_ || followSharpness <= 0.0f) {
    transform().SetPosition(goal);
    placed_ = true;
    return;
  }
  float blend = 1.0f - std::exp(-followSharpness * app().time().deltaTime());
  transform().SetPosition(at + (goal - at) * blend);
}

}  // namespace game
