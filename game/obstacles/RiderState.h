#pragma once

#include <vector>

#include "engine/core/Component.h"

namespace engine {
class Collider;
}

namespace game {

class PlayerMovement;

// What the surfaces under one character changed, and the values they found, kept on the
// character itself: the first surface of a kind saves the character's own values and applies its
// change, the last one it leaves puts them back. Two ice tiles side by side slow a character once,
// and stepping off a conveyor gives back the gravity the character's template had.
class RiderState : public engine::Component {
 public:
  // The character's record, added on first use.
  static RiderState& Of(PlayerMovement& character);

  // Ice: drive divided by `weight`, no counter movement, the animation sped up.
  void EnterIce(const engine::Component& floor, float weight);
  void LeaveIce(const engine::Component& floor);
  bool onIce() const { return !ice_.empty(); }

  // Conveyors: the extra gravity factor.
  void EnterConveyor(const engine::Component& belt, float gravityMultiplier);
  void LeaveConveyor(const engine::Component& belt);

  // Carriers: the capsule's contact material taken off while carried.
  void EnterCarrier(const engine::Component& carrier);
  void LeaveCarrier(const engine::Component& carrier);

  static constexpr float kIceAnimatorSpeed = 1.5f;

 private:
  PlayerMovement* Movement() const;
  engine::Collider* Capsule() const;
  static bool Add(std::vector<const engine::Component*>& set, const engine::Component& piece);
  static bool Remove(std::vector<const engine::Component*>& set, const engine::Component& piece);

  std::vector<const engine::Component*> ice_;
  float savedMoveSpeed_ = 0.0f;
  float savedCounterMovement_ = 0.0f;
  bool savedAnimSpeedVelocity_ = true;
  float savedAnimatorSpeed_ = 1.0f;

  std::vector<const engine::Component*> conveyors_;
  float savedGravityMultiplier_ = 1.0f;

  std::vector<const engine::Component*> carriers_;
  float savedFriction_ = 0.0f;
  float savedBounciness_ = 0.0f;
};

}  // namespace game
