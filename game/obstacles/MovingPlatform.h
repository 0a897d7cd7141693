#pragma once

#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/obstacles/RiderSet.h"
#include "game/obstacles/RoundMover.h"

namespace engine {
class Collision;
}

namespace game {

// A platform that travels from its placed position to the first of its target points, then on
// through the points in a loop, waiting `delayAfterReach` seconds at each. Where it is comes from
// the round's shared clock, so it is the same on every peer. The characters this peer drives that
// stand on it are moved with it each step, by its own delta (the platform is placed each step
// rather than swept, so friction does not carry them twice).
class MovingPlatform : public RoundMover {
 public:
  void Awake() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void DescribeFields(engine::Fields& f) override {
    f("targetPoints", targetPoints)("moveSpeed", moveSpeed)("delayAfterReach", delayAfterReach);
  }

  // Where the platform is `seconds` after the round's start, and what it is doing then.
  struct PathState {
    engine::Vec3 position{0.0f};
    int targetIndex = 0;
    bool waiting = false;
    // When the current wait began (seconds on the clock); meaningful while waiting.
    double reachedAt = 0.0;
  };
  PathState StateAt(double seconds) const;
  // One lap through every point and its wait; 0 when the platform comes to rest (one point, or
  // points that make no way).
  double LapSeconds() const;

  std::vector<engine::Vec3> targetPoints;
  float moveSpeed = 2.0f;
  float delayAfterReach = 2.0f;
  engine::Vec3 target{0.0f};
  int currentTargetIndex = 0;
  // What rides on it (objects with a network object): each once, however many of its colliders
  // touch, and gone, whatever it is, when it leaves.
  RiderSet playersOnBlock;

  bool isDelaying() const { return isDelaying_; }
  float targetReachedTime() const { return targetReachedTime_; }

 protected:
  void Step(double seconds) override;
  std::vector<PathPose> PathPoses() const override;
  bool CarriesRiders() const override { return true; }

 private:
  double LegSeconds(engine::Vec3 from, engine::Vec3 to) const;
  void Carry(engine::Vec3 delta);

  float targetReachedTime_ = 0.0f;
  bool isDelaying_ = false;
  engine::Vec3 lastPosition_{0.0f};
};

}  // namespace game
