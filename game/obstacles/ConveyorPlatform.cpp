/*
 * Drives touching bodies from the stay callback, so the belt acts anew on each contact step and
 * needs no update of its own. Characters are also entered in their RiderState and remembered in
 * riders_, which lets OnDisable undo the hold for those that never got an exit callback.
 */
#include "game/obstacles/ConveyorPlatform.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/obstacles/RiderRules.h"
#include "game/obstacles/RiderState.h"
#include "game/player/PlayerMovement.h"

namespace game {

void ConveyorPlatform::OnCollisionStay(const engine::Collision& collision) {
  engine::Rigidbody* body = collision.rigidbody;
  if (!body || body->isKinematic()) return;
  engine::GameObject& owner = RiderRoot(body->gameObject());
  if (!OwnedHere(owner)) return;
  // The distance for one physics step: at speed 5, a step of 0.02 s would give 0.1 units. A
  // negative speed runs the belt backwards.
  engine::Vec3 step =
      transform().forward() * conveyorSpeed * static_cast<float>(engine::Time::kFixedDeltaTime);
  if (useForce) {
    // A belt at speed 0 has no direction, and normalizing a zero vector would give NaN. Otherwise
    // the push is forceMagnitude whatever the speed, which sets just the direction.
    if (glm::length(step) > 0.0f) body->AddForce(glm::normalize(step) * forceMagnitude);
    body->AddForce(-engine::kUp * kDownForce);
  } else {
    body->MovePosition(body->position() + step);
  }
  auto* movement = body->GetComponent<PlayerMovement>();
  if (!movement) return;
  RiderState::Of(*movement).EnterConveyor(*this, kGravityMultiplier);
  for (const engine::ObjectRef& known : riders_) {
    if (known.Get() == &movement->gameObject()) return;
  }
  riders_.emplace_back(&movement->gameObject());
}

void ConveyorPlatform::OnCollisionExit(const engine::Collision& collision) {
  engine::Rigidbody* body = collision.rigidbody;
  if (!body) return;
  auto* movement = body->GetComponent<PlayerMovement>();
  if (!movement) return;
  // References whose object is gone are dropped along with the one leaving.
  std::erase_if(riders_, [&](const engine::ObjectRef& known) {
    return !known.Get() || known.Get() == &movement->gameObject();
  });
  if (auto* state = movement->GetComponent<RiderState>()) state->LeaveConveyor(*this);
}

// A belt that goes (its scene unloads, a switch turns it off) lets go of whoever it held down.
void ConveyorPlatform::OnDisable() {
  for (const engine::ObjectRef& known : riders_) {
    engine::GameObject* object = known.Get();
    if (auto* state = object ? object->GetComponent<RiderState>() : nullptr) {
      state->LeaveConveyor(*this);
    }
  }
  riders_.clear();
}

}  // namespace game
