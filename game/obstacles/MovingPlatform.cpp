/*
 * Turns a clock reading into a place on a looped path, then puts the platform and its riders
 * there. Step asks StateAt for the position, copies the rest of the state into the public fields,
 * moves the platform and hands the same displacement to Carry. Because StateAt depends on the time
 * and the placed layout alone, steps can be skipped without the path drifting. Collision callbacks
 * keep the rider set that Carry walks.
 */
#include "game/obstacles/MovingPlatform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/obstacles/RiderRules.h"
#include "game/player/PlayerMovement.h"

namespace game {

void MovingPlatform::Awake() {
  RoundMover::Awake();
  lastPosition_ = placedPosition();
  target = targetPoints.empty() ? placedPosition() : targetPoints.front();
}

// Callers check that moveSpeed is above zero first, as it is the divisor here.
double MovingPlatform::LegSeconds(engine::Vec3 from, engine::Vec3 to) const {
  return static_cast<double>(glm::length(to - from)) / static_cast<double>(moveSpeed);
}

// Two points 4 units apart at speed 2 with a 2 second delay make a lap of 8 seconds: two legs of 2
// and two waits of 2. Points that all coincide give 0 even with a delay, since way stays 0. A
// negative delay counts as none.
double MovingPlatform::LapSeconds() const {
  if (targetPoints.size() < 2 || moveSpeed <= 0.0f) return 0.0;
  double lap = 0.0, way = 0.0;
  for (size_t i = 0; i < targetPoints.size(); ++i) {
    double leg = LegSeconds(targetPoints[i], targetPoints[(i + 1) % targetPoints.size()]);
    way += leg;
    lap += leg + std::max(0.0, static_cast<double>(delayAfterReach));
  }
  return way > 0.0 ? lap : 0.0;
}

// The path the step rule (move towards the goal at moveSpeed, wait on arrival, then the next
// point) traces, read off the clock instead of summed step by step, so a peer that starts late
// stands where the others' platforms stand.
MovingPlatform::PathState MovingPlatform::StateAt(double seconds) const {
  PathState state;
  state.position = placedPosition();
  if (targetPoints.empty() || moveSpeed <= 0.0f) return state;
  const auto& points = targetPoints;
  // The approach from the placed position happens once and is not part of the lap, so it is taken
  // off the clock before laps are counted.
  double first = LegSeconds(placedPosition(), points.front());
  if (seconds < first) {
    double f = seconds / first;
    state.position = placedPosition() + (points.front() - placedPosition()) * static_cast<float>(f);
    return state;
  }
  double t = seconds - first;
  double lap = LapSeconds();
  double wait = std::max(0.0, static_cast<double>(delayAfterReach));
  double lapStart = seconds - t;
  if (lap <= 0.0) {
    // One point (or none that lead anywhere): it waits at the first for good.
    state.position = points.front();
    state.waiting = true;
    state.reachedAt = lapStart;
    return state;
  }
  // Whole laps are removed, and lapStart moves along with t so that it stays a clock time. With a
  // first leg of 1 second and a lap of 8, second 12 leaves t = 3 and lapStart = 9. After a wait of
  // 2 that is 1 second into the first leg, halfway if the leg lasts 2.
  double laps = std::floor(t / lap);
  t -= laps * lap;
  lapStart += laps * lap;
  for (size_t i = 0; i < points.size(); ++i) {
    size_t next = (i + 1) % points.size();
    if (t < wait) {
      state.position = points[i];
      state.targetIndex = static_cast<int>(i);
      state.waiting = true;
      state.reachedAt = lapStart;
      return state;
    }
    t -= wait;
    lapStart += wait;
    double leg = LegSeconds(points[i], points[next]);
    if (t < leg) {
      state.position =
          points[i] + (points[next] - points[i]) * static_cast<float>(leg > 0.0 ? t / leg : 1.0);
      state.targetIndex = static_cast<int>(next);
      return state;
    }
    t -= leg;
    lapStart += leg;
  }
  // Reached when rounding leaves t at the very end of the lap, which is the moment of arrival back
  // at the first point.
  state.position = points.front();
  state.waiting = true;
  state.reachedAt = lapStart;
  return state;
}

std::vector<RoundMover::PathPose> MovingPlatform::PathPoses() const {
  constexpr float kSample = 0.25f;
  std::vector<PathPose> poses{{placedPosition(), placedRotation()}};
  engine::Vec3 from = placedPosition();
  auto walk = [&](engine::Vec3 to) {
    // The count is rounded down but is at least 1, so a leg of 1.1 units gets 4 steps of 0.275 and
    // the end of a leg is always included.
    int steps = std::max(1, static_cast<int>(glm::length(to - from) / kSample));
    for (int i = 1; i <= steps; ++i) {
      poses.push_back({from + (to - from) * (static_cast<float>(i) / steps), placedRotation()});
    }
    from = to;
  };
  for (engine::Vec3 point : targetPoints) walk(point);
  if (targetPoints.size() > 1) walk(targetPoints.front());
  return poses;
}

void MovingPlatform::FixedUpdate() {
  // Step indexes targetPoints, so a platform without points must not get that far.
  if (targetPoints.empty()) return;
  RoundMover::FixedUpdate();
}

void MovingPlatform::Step(double seconds) {
  PathState state = StateAt(seconds);
  currentTargetIndex = state.targetIndex;
  target = targetPoints[static_cast<size_t>(state.targetIndex)];
  isDelaying_ = state.waiting;
  if (state.waiting) targetReachedTime_ = static_cast<float>(state.reachedAt);
  // Read before MoveTo, since the riders' delta is the gap between the old place and the new one.
  engine::Vec3 now = body_ ? body_->position() : transform().position();
  MoveTo(state.position);
  Carry(state.position - now);
}

// Riders this peer drives go along by the platform's move; the others' characters arrive through
// their streams, already moved by their owners.
void MovingPlatform::Carry(engine::Vec3 delta) {
  if (delta == engine::Vec3(0.0f)) return;
  for (engine::GameObject* rider : playersOnBlock.Alive()) {
    if (!OwnedHere(*rider)) continue;
    engine::Transform& t = rider->transform();
    t.SetPosition(t.position() + delta);
  }
}

void MovingPlatform::OnCollisionEnter(const engine::Collision& collision) {
  engine::GameObject& root = RiderRoot(collision.gameObject());
  // Riders owned by other peers are listed too; Carry checks ownership on each step instead.
  if (HasNetworkObject(root)) playersOnBlock.Enter(root);
}

void MovingPlatform::OnCollisionExit(const engine::Collision& collision) {
  engine::GameObject& root = RiderRoot(collision.gameObject());
  if (!playersOnBlock.Exit(root)) return;
  auto* movement = root.GetComponent<PlayerMovement>();
  if (!movement || !movement->body() || !OwnedHere(root) || !body_) return;
  // The spin-off of leaving a platform that turns as it goes.
  engine::Vec3 at = movement->body()->position();
  // Subtracting the body's linear velocity leaves the part that comes from its spin at the rider's
  // position, so a platform that does not rotate gives no kick. A spin part of 0.5 at moveSpeed 2
  // adds 1 to the rider's speed.
  engine::Vec3 kick = (body_->GetPointVelocity(at) - body_->velocity()) * moveSpeed;
  movement->body()->AddForce(kick, engine::ForceMode::VelocityChange);
}

}  // namespace game
