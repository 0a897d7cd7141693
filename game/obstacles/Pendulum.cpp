#include "game/obstacles/Pendulum.h"

#include <cmath>

namespace game {

float Pendulum::AngleAt(double seconds) const {
  return static_cast<float>(static_cast<double>(swingAngle) *
                            std::sin(seconds * static_cast<double>(swingSpeed)));
}

engine::Quat Pendulum::RotationAt(float angle) const {
  return placedRotation() * engine::AngleAxis(angle, rotateX ? engine::kRight : engine::kForward);
}

void Pendulum::Step(double seconds) {
  currentAngle_ = AngleAt(seconds);
  // Forward while the angle grows; it turns at the two extremes.
  isSwingingForward_ = std::cos(seconds * static_cast<double>(swingSpeed)) >= 0.0;
  TurnTo(RotationAt(currentAngle_));
}

}  // namespace game
