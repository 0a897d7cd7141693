/*
 * Turns a list of points into a smooth curve that can be walked at an even speed. The constructor
 * samples every segment once and records the running length beside the curve parameter. Queries
 * take a fraction of the whole length, turn it into a parameter through that table in ParameterAt,
 * and evaluate the curve there with Segment.
 */
#include "engine/anim/SmoothPath.h"

#include <algorithm>
#include <cmath>

namespace engine {

SmoothPath::SmoothPath(std::vector<Vec3> points, int samplesPerSegment)
    : points_(std::move(points)) {
  if (points_.size() < 2) return;
  int samples = std::max(2, samplesPerSegment);
  size_t segments = points_.size() - 1;
  Vec3 previous = points_.front();
  cumulative_.push_back(0.0f);
  parameters_.push_back(0.0f);
  // Three points with 4 samples give 1 + 2 * 4 = 9 table entries, their parameters running 0, 0.25
  // and so on up to 2.
  for (size_t s = 0; s < segments; ++s) {
    for (int k = 1; k <= samples; ++k) {
      float t = static_cast<float>(k) / static_cast<float>(samples);
      Vec3 p = Segment(s, t);
      length_ += glm::length(p - previous);
      previous = p;
      cumulative_.push_back(length_);
      parameters_.push_back(static_cast<float>(s) + t);
    }
  }
}

Vec3 SmoothPath::Segment(size_t i, float u) const {
  const Vec3& p1 = points_[i];
  const Vec3& p2 = points_[i + 1];
  // A neighbour missing at either end is mirrored: with p1 at 0 and p2 at 2, p0 becomes -2.
  Vec3 p0 = i > 0 ? points_[i - 1] : p1 * 2.0f - p2;
  Vec3 p3 = i + 2 < points_.size() ? points_[i + 2] : p2 * 2.0f - p1;
  // Centripetal knots: the curve neither overshoots between unevenly spaced points nor loops.
  auto knot = [](const Vec3& a, const Vec3& b) {
    // The floor keeps coinciding points from giving equal knots, whose difference the lerp below
    // divides by.
    return std::max(std::sqrt(glm::length(b - a)), 1e-4f);
  };
  float t0 = 0.0f;
  float t1 = t0 + knot(p0, p1);
  float t2 = t1 + knot(p1, p2);
  float t3 = t2 + knot(p2, p3);
  float t = t1 + (t2 - t1) * u;
  auto lerp = [t](const Vec3& a, const Vec3& b, float ta, float tb) {
    return a * ((tb - t) / (tb - ta)) + b * ((t - ta) / (tb - ta));
  };
  Vec3 a1 = lerp(p0, p1, t0, t1);
  Vec3 a2 = lerp(p1, p2, t1, t2);
  Vec3 a3 = lerp(p2, p3, t2, t3);
  Vec3 b1 = lerp(a1, a2, t0, t2);
  Vec3 b2 = lerp(a2, a3, t1, t3);
  return lerp(b1, b2, t1, t2);
}

float SmoothPath::ParameterAt(float u) const {
  if (cumulative_.empty()) return 0.0f;
  u = std::clamp(u, 0.0f, 1.0f);
  if (length_ <= 0.0f) return u * static_cast<float>(points_.size() - 1);
  float distance = u * length_;
  // Finds the first sample at or past the distance and interpolates from the one before. With
  // lengths 0, 1, 3 and parameters 0, 0.5, 1, distance 2 gives 0.75.
  auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), distance);
  if (it == cumulative_.begin()) return 0.0f;
  if (it == cumulative_.end()) return parameters_.back();
  size_t hi = static_cast<size_t>(it - cumulative_.begin());
  size_t lo = hi - 1;
  float span = cumulative_[hi] - cumulative_[lo];
  float f = span > 0.0f ? (distance - cumulative_[lo]) / span : 0.0f;
  return parameters_[lo] + (parameters_[hi] - parameters_[lo]) * f;
}

std::pair<size_t, float> SmoothPath::SegmentAt(float u) const {
  if (points_.size() < 2) return {0, 0.0f};
  float p = ParameterAt(u);
  size_t segments = points_.size() - 1;
  // The very end needs the cap: with three points, parameter 2 becomes segment 1 at fraction 1,
  // not a segment 2.
  size_t i = std::min(static_cast<size_t>(p), segments - 1);
  return {i, std::clamp(p - static_cast<float>(i), 0.0f, 1.0f)};
}

Vec3 SmoothPath::At(float u) const {
  if (points_.empty()) return Vec3(0.0f);
  if (points_.size() == 1) return points_.front();
  if (u <= 0.0f) return points_.front();
  if (u >= 1.0f) return points_.back();
  auto [i, t] = SegmentAt(u);
  return Segment(i, t);
}

Vec3 SmoothPath::TangentAt(float u) const {
  if (points_.size() < 2 || length_ <= 0.0f) return Vec3(0.0f);
  float h = 1e-3f;
  // At an end the clamp makes the difference one-sided. For u far outside 0..1 both samples
  // coincide and the result is zero.
  float a = std::clamp(u - h, 0.0f, 1.0f);
  float b = std::clamp(u + h, 0.0f, 1.0f);
  Vec3 d = At(b) - At(a);
  float len = glm::length(d);
  return len > 1e-9f ? d / len : Vec3(0.0f);
}

}  // namespace engine
