/*
 * Moves a lift up and down in a triangle wave worked out from the clock alone.
 */
#include "game/obstacles/UpDownObstacle.h"

#include <algorithm>
#include <cmath>

namespace game {

void UpDownObstacle::Awake() {
  RoundMover::Awake();
  initialPosition = placedPosition();
}

float UpDownObstacle::HeightAt(double seconds, bool* up) const {
  if (up) *up = true;
  // Keeps the division and fmod below from a zero divisor; such a lift rests at its start.
  if (moveSpeed <= 0.0f || moveDistance <= 0.0f) return 0.0f;
  double rise = static_cast<double>(moveDistance) / static_cast<double>(moveSpeed);
  // At speed 2 and distance 4 a rise takes 2 seconds and a cycle 4. At 3 seconds the lift is
  // falling, with 4 - 3 = 1 second left, so its height is 2.
  double t = std::fmod(seconds, 2.0 * rise);
  bool rising = t < rise;
  if (up) *up = rising;
  double along = rising ? t : 2.0 * rise - t;
  return static_cast<float>(along * static_cast<double>(moveSpeed));
}

std::vector<RoundMover::PathPose> UpDownObstacle::PathPoses() const {
  constexpr float kSample = 0.25f;
  // A distance of 4 gives 16 steps and 17 poses, both ends included; a distance under a quarter
  // metre still gets its two ends.
  int steps = std::max(1, static_cast<int>(moveDistance / kSample));
  std::vector<PathPose> poses;
  for (int i = 0; i <= steps; ++i) {
    float h = moveDistance * static_cast<float>(i) / static_cast<float>(steps);
    poses.push_back({placedPosition() + engine::kUp * h, placedRotation()});
  }
  return poses;
}

void UpDownObstacle::Step(double seconds) {
  float height = HeightAt(seconds, &movingUp_);
  MoveTo(initialPosition + engine::kUp * height);
}

}  // namespace game
