/*
 * Loads keyframed bone clips, samples them at a time and mixes two poses. FromJson sorts each
 * track's keys, and SampleTrack relies on that order for its binary search. Sampling wraps the
 * time once for the whole clip, then overwrites only what a track holds, so the pose passed in
 * shows through elsewhere.
 */
#include "engine/anim/Pose.h"

#include "engine/core/Fields.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

Pose BlendPoses(const Pose& a, const Pose& b, float weight) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  Pose out(std::max(a.size(), b.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    // Weight plays no part for bones found on one side only: with 3 bones in a and 5 in b, indices
    // 3 and 4 come straight from b.
    if (i >= a.size()) {
      out[i] = b[i];
    } else if (i >= b.size()) {
      out[i] = a[i];
    } else {
      out[i].position = glm::mix(a[i].position, b[i].position, weight);
      out[i].scale = glm::mix(a[i].scale, b[i].scale, weight);
      out[i].rotation = glm::normalize(glm::slerp(a[i].rotation, b[i].rotation, weight));
    }
  }
  return out;
}

float PoseClip::WrapTime(float time) const {
  if (length <= 0.0f) return 0.0f;
  if (loop) {
    float w = std::fmod(time, length);
    // fmod keeps the sign of time, so with length 0.6 a time of -0.1 is lifted to 0.5.
    return w < 0.0f ? w + length : w;
  }
  return std::clamp(time, 0.0f, length);
}

void PoseClip::SampleTrack(const Track& track, float time, BonePose& out) {
  const auto& keys = track.keys;
  // Finds the first key later than time; the track must have a key, which Sample checks. With keys
  // at 0 and 0.3, time 0.1 lies between them and f is 1/3. Before the first key or after the last,
  // that key holds.
  auto next = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Key& k) { return t < k.time; });
  const Key* a = &keys.front();
  const Key* b = a;
  float f = 0.0f;
  if (next == keys.end()) {
    a = b = &keys.back();
  } else if (next != keys.begin()) {
    a = &*(next - 1);
    b = &*next;
    float span = b->time - a->time;
    f = span > 0.0f ? (time - a->time) / span : 0.0f;
  }
  out.rotation = glm::normalize(glm::slerp(a->rotation, b->rotation, f));
  // Position changes only when both keys carry one; scale is left as it was.
  if (a->hasPosition && b->hasPosition) out.position = glm::mix(a->position, b->position, f);
}

PoseClip PoseClip::FromJson(const nlohmann::json& document) {
  if (!document.is_object()) throw std::runtime_error("a pose clip must be a JSON object");
  PoseClip clip;
  try {
    clip.name = document.value("name", std::string());
    clip.loop = document.value("loop", false);
    float last = 0.0f;
    for (const auto& t : document.at("tracks")) {
      Track track;
      track.bone = t.at("bone").get<std::string>();
      for (const auto& k : t.at("keys")) {
        Key key;
        key.time = k.at("time").get<float>();
        key.rotation = Euler(k.value("rotation", Vec3(0.0f)));
        if (k.contains("position")) {
          key.hasPosition = true;
          key.position = k.at("position").get<Vec3>();
        }
        track.keys.push_back(key);
      }
      // Stable, so keys sharing a time keep their authored order and the last of them wins at that
      // instant.
      std::stable_sort(track.keys.begin(), track.keys.end(),
                       [](const Key& x, const Key& y) { return x.time < y.time; });
      if (!track.keys.empty()) last = std::max(last, track.keys.back().time);
      clip.tracks.push_back(std::move(track));
    }
    // Without an authored length, the clip ends at its latest key.
    clip.length = document.value("length", last);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("bad pose clip: ") + e.what());
  }
  if (clip.length < 0.0f || !std::isfinite(clip.length)) {
    throw std::runtime_error("pose clip length must be finite and not negative");
  }
  return clip;
}

}  // namespace engine
