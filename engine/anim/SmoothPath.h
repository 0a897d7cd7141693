#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace engine {

// A smooth curve through points (centripetal Catmull-Rom, with the ends mirrored so the curve
// starts and ends heading along its first and last legs), walked at an even speed: At(u) for u in
// 0..1 is the point a fraction u of the curve's length along it.
class SmoothPath {
 public:
  SmoothPath() = default;
  explicit SmoothPath(std::vector<Vec3> points, int samplesPerSegment = 32);

  Vec3 At(float u) const;
  // The direction of travel at u (unit length; zero for a path without length).
  Vec3 TangentAt(float u) const;
  float length() const { return length_; }
  size_t pointCount() const { return points_.size(); }
  // Which leg of the path u falls in and how far along it (0..1), for per-point values.
  std::pair<size_t, float> SegmentAt(float u) const;

 private:
  Vec3 Segment(size_t i, float t) const;
  float ParameterAt(float u) const;  // segment index plus fraction

  std::vector<Vec3> points_;
  std::vector<float> cumulative_;  // length at each sample
  std::vector<float> parameters_;  // segment parameter at each sample
  float length_ = 0.0f;
};

}  // namespace engine
