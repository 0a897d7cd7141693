/*
 * Keeps one record on a character of the ice, conveyors and carriers it touches, and swaps some of
 * its movement, animation and capsule values while it does. Each kind has its own set of surfaces
 * and its own saved values, so the kinds can overlap without disturbing one another. An Enter call
 * saves and changes values just when its set was empty, and the matching Leave call restores them
 * when the set is empty again.
 */
#include "game/obstacles/RiderState.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/CapsuleCollider.h"
#include "game/player/PlayerMovement.h"

namespace game {
namespace {

engine::Animator* AnimatorOf(engine::GameObject& character) {
  if (auto* own = character.GetComponent<engine::Animator>()) return own;
  return character.GetComponentInChildren<engine::Animator>();
}

}  // namespace

RiderState& RiderState::Of(PlayerMovement& character) {
  if (auto* state = character.GetComponent<RiderState>()) return *state;
  return character.gameObject().AddComponent<RiderState>();
}

PlayerMovement* RiderState::Movement() const {
  return GetComponent<PlayerMovement>();
}

engine::Collider* RiderState::Capsule() const {
  return GetComponent<engine::CapsuleCollider>();
}

// True just for the piece that makes the set non-empty. A repeated piece returns false, which
// keeps the callers from saving values that are already changed; a second piece is recorded but
// its own weight or gravity factor is not applied.
bool RiderState::Add(std::vector<const engine::Component*>& set, const engine::Component& piece) {
  if (std::find(set.begin(), set.end(), &piece) != set.end()) return false;
  set.push_back(&piece);
  return set.size() == 1;
}

// True just when the last piece goes. A piece that was not in the set returns false, so a stray
// Leave call restores nothing.
bool RiderState::Remove(std::vector<const engine::Component*>& set,
                        const engine::Component& piece) {
  auto it = std::find(set.begin(), set.end(), &piece);
  if (it == set.end()) return false;
  set.erase(it);
  return set.empty();
}

void RiderState::EnterIce(const engine::Component& floor, float weight) {
  PlayerMovement* movement = Movement();
  if (!movement || !Add(ice_, floor)) return;
  savedMoveSpeed_ = movement->moveSpeed;
  savedCounterMovement_ = movement->counterMovement;
  savedAnimSpeedVelocity_ = movement->animSpeedVelocity;
  movement->counterMovement = 0.0f;
  movement->animSpeedVelocity = false;
  // A weight of 4 leaves a quarter of the drive. Zero or less leaves the drive as it is, which
  // also avoids a division by zero.
  if (weight > 0.0f) movement->moveSpeed = movement->moveSpeed / weight;
  if (auto* anim = AnimatorOf(gameObject())) {
    savedAnimatorSpeed_ = anim->speed;
    anim->speed = kIceAnimatorSpeed;
  }
}

void RiderState::LeaveIce(const engine::Component& floor) {
  PlayerMovement* movement = Movement();
  if (!movement || !Remove(ice_, floor)) return;
  movement->moveSpeed = savedMoveSpeed_;
  movement->counterMovement = savedCounterMovement_;
  movement->animSpeedVelocity = savedAnimSpeedVelocity_;
  if (auto* anim = AnimatorOf(gameObject())) anim->speed = savedAnimatorSpeed_;
}

void RiderState::EnterConveyor(const engine::Component& belt, float gravityMultiplier) {
  PlayerMovement* movement = Movement();
  if (!movement || !Add(conveyors_, belt)) return;
  savedGravityMultiplier_ = movement->gravityMultiplier;
  movement->gravityMultiplier = gravityMultiplier;
}

void RiderState::LeaveConveyor(const engine::Component& belt) {
  PlayerMovement* movement = Movement();
  if (!movement || !Remove(conveyors_, belt)) return;
  movement->gravityMultiplier = savedGravityMultiplier_;
}

void RiderState::EnterCarrier(const engine::Component& carrier) {
  engine::Collider* capsule = Capsule();
  if (!capsule || !Add(carriers_, carrier)) return;
  // Both values have to be read before ResetMaterial, since LeaveCarrier puts back what is saved
  // here.
  savedFriction_ = capsule->friction();
  savedBounciness_ = capsule->bounciness();
  capsule->ResetMaterial();
}

void RiderState::LeaveCarrier(const engine::Component& carrier) {
  engine::Collider* capsule = Capsule();
  if (!capsule || !Remove(carriers_, carrier)) return;
  capsule->SetFriction(savedFriction_);
  capsule->SetBounciness(savedBounciness_);
}

}  // namespace game
