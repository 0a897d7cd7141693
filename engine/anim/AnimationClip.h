#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
};

// How a curve moves between keys: straight lines, steps (the earlier key holds until the next),
// or a smooth curve through the keys (flat at the ends).
enum class Interpolation { Linear, Constant, Smooth };

// One animated number: a property ("alpha", "position.x", "active", ...) of the object at path
// below the animated object ("" is the object itself).
struct AnimationCurve {
  std::string path;
  std::string property;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<Keyframe> keys;  // in time order

  float Evaluate(float time) const;
};

// A named set of curves with a length. Read from a JSON document:
// {"name": "Show", "length": 0.5, "loop": false,
//  "curves": [{"path": "", "property": "alpha", "interpolation": "Linear",
//              "keys": [[0, 0], [0.5, 1]]}]}
// Without "length" the clip lasts until its last key.
struct AnimationClip {
  std::string name;
  float length = 0.0f;
  bool loop = false;
  std::vector<AnimationCurve> curves;

  // Throws std::runtime_error with the reason when the document is not a valid clip.
  static AnimationClip FromJson(const nlohmann::json& document);
  // Where the clip is at a time: wrapped for looping clips, held at the ends otherwise.
  float WrapTime(float time) const;
};

using ClipPtr = std::shared_ptr<const AnimationClip>;

}  // namespace engine
