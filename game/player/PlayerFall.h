#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Animator;
}
namespace net {
class NetworkView;
}

namespace game {

class PlayerMovement;

// Drives the falling animation on the character's owner: "Fall" is on while the character is in
// the air under its own control and not dashing, off on the ground or while it cannot move.
class PlayerFall : public engine::Component {
 public:
  void Awake() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("fallDamageThreshold", fallDamageThreshold)("applyAnim", applyAnim)("launchUp", launchUp);
  }

  net::NetworkView* view = nullptr;
  uint32_t whatIsGround = 0;
  engine::Animator* anim = nullptr;
  float fallDamageThreshold = 10.0f;
  bool applyAnim = false;
  bool launchUp = false;
  PlayerMovement* movement = nullptr;
};

}  // namespace game
