#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Rigidbody;
}

namespace game {

// What every moving piece shares: it drives its own kinematic body, once per physics step, to
// the pose its path gives for the round's shared clock (game/round's Round), so riders get
// friction from the move and every peer, whenever it heard the start, has the piece at the same
// place at the same server time. It stands at its placed pose until the round runs. Nothing is
// sent over the network.
class RoundMover : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

  // Some pose of the piece's path puts one of its solid boxes across the vertical line through
  // `point`, from `above` metres over it to `below` metres under it: ground a bot can wait for.
  bool Reaches(engine::Vec3 point, float above, float below) const;

  // Seconds on the clock the piece follows at this App's tick; 0 while it stands still.
  double ClockSeconds() const;
  // The piece moves at this tick (the round runs, or the piece does not wait for one).
  bool Moving() const;
  engine::Vec3 placedPosition() const { return placedPosition_; }
  engine::Quat placedRotation() const { return placedRotation_; }

 protected:
  // The piece's pose at `seconds` on its clock; the base places nothing. Called once a step.
  virtual void Step(double seconds) = 0;
  // Pieces that also turn when no room is joined (a course played offline) say so.
  virtual bool RunsOffline() const { return false; }

  // The poses its path takes, sampled finely enough for a bot's look ahead; none for a piece that
  // is no ground to wait for (it swings or sweeps).
  struct PathPose {
    engine::Vec3 position;
    engine::Quat rotation;
  };
  virtual std::vector<PathPose> PathPoses() const { return {}; }

  // Drives the body (or the object, without one) towards this pose by the end of the step. A piece
  // that moves its riders itself (its own carrying, or a CarryRigidBodies beside it) is placed
  // there instead: swept, it would drag them along by friction a second time.
  void MoveTo(engine::Vec3 position);
  void TurnTo(engine::Quat rotation);
  virtual bool CarriesRiders() const { return carrier_; }

  engine::Rigidbody* body_ = nullptr;

 private:
  int64_t ClockTicks() const;
  void LearnPath() const;

  // Each solid box in the piece's placed frame, and the path's poses, learnt on first ask.
  struct Box {
    engine::Mat4 fromPiece;
    engine::Vec3 center;
    engine::Vec3 half;
  };
  mutable bool pathKnown_ = false;
  mutable std::vector<Box> boxes_;
  mutable std::vector<PathPose> poses_;
  int groundId_ = 0;
  bool carrier_ = false;

  engine::Vec3 placedPosition_{0.0f};
  engine::Quat placedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  int64_t awakeTick_ = 0;
};

}  // namespace game
