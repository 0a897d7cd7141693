#pragma once

#include <vector>

#include "engine/anim/SmoothPath.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"

namespace engine {

// Flies its object (a camera) along a smooth curve through authored points over a given time, at
// an even speed. Points are positions, or the positions of waypoint objects when those are set.
// The view turns through the authored rotations (Euler degrees, one per point), looks at a target
// or along the path, or is left alone.
class CameraPathPlayer : public Component {
 public:
  void DescribeFields(Fields& f) override;
  void Start() override;
  void Update() override;

  // Starts from the first point; seconds <= 0 uses playOnAwakeTime.
  void Play(float seconds = 0.0f);
  void Stop() { playing_ = false; }
  void Pause() { paused_ = true; }
  void Resume() { paused_ = false; }
  bool isPlaying() const { return playing_; }
  // 0..1 of the flight done.
  float progress() const {
    return duration_ > 0.0f ? elapsed_ / duration_ : (playing_ ? 0.0f : 1.0f);
  }

  // Where the flight is at a fraction of the path (0 start, 1 end), and how the view faces there.
  Vec3 PositionAt(float u) const;
  Quat RotationAt(float u) const;
  void Evaluate(float u);

  std::vector<Vec3> points;
  std::vector<Vec3> rotations;
  std::vector<ObjectRef> waypoints;
  ObjectRef lookAt;
  bool lookAlongPath = false;
  bool playOnAwake = false;
  float playOnAwakeTime = 5.0f;
  bool loop = false;
  Event<> onFinished;

 private:
  void Build();
  SmoothPath path_;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  bool playing_ = false;
  bool paused_ = false;
};

}  // namespace engine
