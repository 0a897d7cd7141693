#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace game {

// Stands in for character movement until the real one lands: once allowed to move, the owner's
// copy walks straight to its target at a fixed speed; other peers see it through the streamed
// transform. Instantiation data: [nickname, isBot, speed, target].
class ScriptedWalker : public engine::Component {
 public:
  void Awake() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("maxSpeed", maxSpeed)("target", target)("isBot", isBot);
  }

  bool canMove = false;
  bool isBot = false;
  bool clampedMovement = false;
  // Stands in for the body being kinematic while the round does not run.
  bool kinematic = true;
  float maxSpeed = 5.0f;
  engine::Vec3 target{0.0f};
};

}  // namespace game
