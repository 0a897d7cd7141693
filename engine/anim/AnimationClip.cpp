/*
 * Turns clip documents into curves and works out a curve's value at a given time. FromJson sorts
 * every curve's keys, and the binary search in Evaluate relies on that order. A running clock goes
 * through WrapTime first, and the result is the time to hand to each curve's Evaluate.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

float Hermite(float p0, float m0, float p1, float m1, float t) {
  float t2 = t * t;
  float t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 +
         (t3 - t2) * m1;
}

// Slope at key i from its neighbours; flat at the first and last key.
float Tangent(const std::vector<Keyframe>& keys, size_t i) {
  if (i == 0 || i + 1 >= keys.size()) return 0.0f;
  float dt = keys[i + 1].time - keys[i - 1].time;
  // Neighbours that share one time would divide by zero, so the slope counts as flat.
  return dt > 0.0f ? (keys[i + 1].value - keys[i - 1].value) / dt : 0.0f;
}

Interpolation ParseInterpolation(const std::string& name) {
  if (name == "Linear") return Interpolation::Linear;
  if (name == "Constant") return Interpolation::Constant;
  if (name == "Smooth") return Interpolation::Smooth;
  throw std::runtime_error("unknown interpolation \"" + name + "\"");
}

}  // namespace

float AnimationCurve::Evaluate(float time) const {
  if (keys.empty()) return 0.0f;
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Finds the first key later than time, so the key before it starts the segment. With keys at 0,
  // 1, 1 and 2, time 1 picks the second key at 1: two keys at one time make a jump.
  auto next = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
  size_t i1 = static_cast<size_t>(next - keys.begin());
  size_t i0 = i1 - 1;
  const Keyframe& a = keys[i0];
  const Keyframe& b = keys[i1];
  float span = b.time - a.time;
  if (span <= 0.0f || interpolation == Interpolation::Constant) return a.value;
  float t = (time - a.time) / span;
  if (interpolation == Interpolation::Linear) return a.value + (b.value - a.value) * t;
  // Tangents are per second but t runs from 0 to 1, hence the scaling by span. Keys (0, 0), (2,
  // 4), (4, 4) have slope 1 at the middle key, so time 1 gives 1.75, not the linear 2.
  return Hermite(a.value, Tangent(keys, i0) * span, b.value, Tangent(keys, i1) * span, t);
}

float AnimationClip::WrapTime(float time) const {
  if (length <= 0.0f) return 0.0f;
  if (loop) {
    // fmod keeps the sign of time: with length 2, -0.5 stays -0.5 and becomes 1.5. A time equal to
    // the length wraps to 0.
    float wrapped = std::fmod(time, length);
    return wrapped < 0.0f ? wrapped + length : wrapped;
  }
  return std::clamp(time, 0.0f, length);
}

AnimationClip AnimationClip::FromJson(const nlohmann::json& document) {
  if (!document.is_object()) throw std::runtime_error("a clip must be a JSON object");
  AnimationClip clip;
  try {
    clip.name = document.value("name", std::string());
    clip.loop = document.value("loop", false);
    float lastKey = 0.0f;
    for (const auto& c : document.value("curves", nlohmann::json::array())) {
      AnimationCurve curve;
      curve.path = c.value("path", std::string());
      curve.property = c.at("property").get<std::string>();
      curve.interpolation = ParseInterpolation(c.value("interpolation", std::string("Linear")));
      for (const auto& k : c.at("keys")) {
        if (!k.is_array() || k.size() != 2) {
          throw std::runtime_error("curve \"" + curve.property + "\": a key is [time, value]");
        }
        curve.keys.push_back({k[0].get<float>(), k[1].get<float>()});
      }
      // Stable, so keys with equal times keep their document order and a jump goes the way it was
      // written.
      std::stable_sort(curve.keys.begin(), curve.keys.end(),
                       [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
      if (!curve.keys.empty()) lastKey = std::max(lastKey, curve.keys.back().time);
      clip.curves.push_back(std::move(curve));
    }
    clip.length = document.value("length", lastKey);
  } catch (const nlohmann::json::exception& e) {
    // Callers such as AnimationLibrary::Find catch std::runtime_error, which the JSON library's
    // exceptions do not derive from.
    throw std::runtime_error(std::string("bad clip: ") + e.what());
  }
  if (clip.length < 0.0f || !std::isfinite(clip.length)) {
    throw std::runtime_error("clip length must be a finite number of seconds, not negative");
  }
  return clip;
}

}  // namespace engine
