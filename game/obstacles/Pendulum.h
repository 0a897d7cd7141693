#pragma once

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/obstacles/RoundMover.h"

namespace game {

// Swings about its own x axis (or z) between ±`swingAngle` degrees, one swing every
// 2π ÷ `swingSpeed` seconds, on the round's shared clock, from the rotation it was placed with.
class Pendulum : public RoundMover {
 public:
  void DescribeFields(engine::Fields& f) override {
    f("swingSpeed", swingSpeed)("swingAngle", swingAngle)("rotateX", rotateX);
  }

  // The swing angle in degrees at `seconds` on the clock.
  float AngleAt(double seconds) const;
  // The piece's rotation at that angle: the placed rotation, then the swing about its own axis.
  engine::Quat RotationAt(float angle) const;

  float swingSpeed = 1.0f;
  float swingAngle = 45.0f;
  bool rotateX = true;
  float currentAngle() const { return currentAngle_; }
  bool isSwingingForward() const { return isSwingingForward_; }

 protected:
  void Step(double seconds) override;

 private:
  float currentAngle_ = 0.0f;
  bool isSwingingForward_ = true;
};

}  // namespace game
