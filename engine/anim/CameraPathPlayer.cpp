/*
 * Moves its object along a path over a set time and turns it as it goes. Play builds the path and
 * places the object at the start; Update then adds frame time, turns it into a fraction from 0 to
 * 1 and has Evaluate write position and rotation together. Waypoint positions are read only when
 * Play runs, so moving them later does not bend a flight under way.
 */
#include "engine/anim/CameraPathPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
// Frame times add up in floats: a wait of 0.2 s over ten 0.02 s frames must end on the tenth.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

void CameraPathPlayer::DescribeFields(Fields& f) {
  f("points", points)("rotations", rotations)("waypoints", waypoints)("lookAt", lookAt)(
      "lookAlongPath", lookAlongPath)("playOnAwake", playOnAwake)("playOnAwakeTime",
                                                                  playOnAwakeTime)("loop", loop);
}

void CameraPathPlayer::Start() {
  if (playOnAwake && !playing_) Play();
}

void CameraPathPlayer::Build() {
  std::vector<Vec3> at = points;
  // Waypoints replace points entirely. Those whose object is gone are skipped, so rotations pair
  // up with the waypoints that remain.
  if (!waypoints.empty()) {
    at.clear();
    for (const auto& w : waypoints) {
      if (GameObject* o = w.Get()) at.push_back(o->transform().position());
    }
  }
  path_ = SmoothPath(std::move(at));
}

void CameraPathPlayer::Play(float seconds) {
  Build();
  duration_ = seconds > 0.0f ? seconds : playOnAwakeTime;
  elapsed_ = 0.0f;
  playing_ = true;
  paused_ = false;
  Evaluate(0.0f);
}

Vec3 CameraPathPlayer::PositionAt(float u) const {
  return path_.At(u);
}

Quat CameraPathPlayer::RotationAt(float u) const {
  Vec3 position = path_.At(u);
  // The first usable source wins: target, path direction, authored rotations, then the present
  // rotation. A direction of almost no length falls through to the next.
  if (GameObject* target = lookAt.Get()) {
    Vec3 d = target->transform().position() - position;
    if (glm::length(d) > 1e-6f) return LookRotation(d);
  }
  if (lookAlongPath) {
    Vec3 d = path_.TangentAt(u);
    if (glm::length(d) > 1e-6f) return LookRotation(d);
  }
  if (rotations.size() >= path_.pointCount() && path_.pointCount() >= 2) {
    auto [i, t] = path_.SegmentAt(u);
    if (u >= 1.0f) return Euler(rotations[path_.pointCount() - 1]);
    return glm::slerp(Euler(rotations[i]), Euler(rotations[i + 1]), t);
  }
  return transform().rotation();
}

void CameraPathPlayer::Evaluate(float u) {
  if (path_.pointCount() == 0) return;
  transform().SetPositionAndRotation(PositionAt(u), RotationAt(u));
}

void CameraPathPlayer::Update() {
  if (!playing_ || paused_) return;
  elapsed_ += app().time().deltaTime();
  if (elapsed_ >= duration_ - kTimeEpsilon) {
    if (loop && duration_ > 0.0f) {
      // Keeps the overshoot: 5.02 s into a 5 s flight resumes at 0.02 s. A looping flight does not
      // raise onFinished.
      elapsed_ = std::fmod(elapsed_, duration_);
    } else {
      elapsed_ = duration_;
      Evaluate(1.0f);
      // Cleared before the event, so a flight that a listener starts with Play stays running.
      playing_ = false;
      onFinished.Invoke();
      return;
    }
  }
  Evaluate(duration_ > 0.0f ? elapsed_ / duration_ : 1.0f);
}

}  // namespace engine
