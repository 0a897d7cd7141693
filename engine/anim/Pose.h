#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace engine {

// The local placement of one bone.
struct BonePose {
  Vec3 position{0.0f};
  Quat rotation = QuatIdentity();
  Vec3 scale{1.0f};
};

// One BonePose per bone of a skeleton, in the skeleton's bone order.
using Pose = std::vector<BonePose>;

// weight 0 gives a, 1 gives b; positions and scales mix linearly, rotations along the shortest
// arc. Bones missing from one side keep the other's placement.
Pose BlendPoses(const Pose& a, const Pose& b, float weight);

// Keyframed bone rotations (and optionally positions) over time, read from JSON:
// {"name": "Run", "length": 0.6, "loop": true,
//  "tracks": [{"bone": "LeftLeg", "keys": [{"time": 0, "rotation": [30, 0, 0]},
//                                          {"time": 0.3, "rotation": [-30, 0, 0],
//                                           "position": [0, -0.5, 0]}]}]}
// Rotations are Euler degrees. Bones without a track keep the pose they are sampled over.
struct PoseClip {
  struct Key {
    float time = 0.0f;
    Quat rotation = QuatIdentity();
    bool hasPosition = false;
    Vec3 position{0.0f};
  };
  struct Track {
    std::string bone;
    std::vector<Key> keys;  // in time order
  };

  std::string name;
  float length = 0.0f;
  bool loop = false;
  std::vector<Track> tracks;

  // Throws std::runtime_error naming the problem.
  static PoseClip FromJson(const nlohmann::json& document);
  // Writes the tracks at a time over base (bone names resolved through boneIndex).
  template <class BoneIndex>
  void Sample(float time, Pose& base, BoneIndex&& boneIndex) const {
    float t = WrapTime(time);
    for (const auto& track : tracks) {
      int index = boneIndex(track.bone);
      if (index < 0 || static_cast<size_t>(index) >= base.size() || track.keys.empty()) continue;
      SampleTrack(track, t, base[static_cast<size_t>(index)]);
    }
  }
  float WrapTime(float time) const;

 private:
  static void SampleTrack(const Track& track, float time, BonePose& out);
};

using PoseClipPtr = std::shared_ptr<const PoseClip>;

}  // namespace engine
