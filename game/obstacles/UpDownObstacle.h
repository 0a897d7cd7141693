#pragma once

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/obstacles/RoundMover.h"

namespace game {

// A lift between its placed height and `moveDistance` above it: up at `moveSpeed`, straight back
// down, and again, without a pause, on the round's shared clock.
class UpDownObstacle : public RoundMover {
 public:
  void Awake() override;
  void DescribeFields(engine::Fields& f) override {
    f("moveSpeed", moveSpeed)("moveDistance", moveDistance);
  }

  // The height above the start at `seconds` on the clock, and whether it is on its way up.
  float HeightAt(double seconds, bool* up = nullptr) const;

  float moveSpeed = 2.0f;
  float moveDistance = 4.0f;
  engine::Vec3 initialPosition{0.0f};
  bool movingUp() const { return movingUp_; }

 protected:
  void Step(double seconds) override;
  std::vector<PathPose> PathPoses() const override;

 private:
  bool movingUp_ = true;
};

}  // namespace game
