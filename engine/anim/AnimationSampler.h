#pragma once

#include <map>
#include <string>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/PropertyBinding.h"
#include "engine/core/Ref.h"

namespace engine {

class GameObject;

// Evaluates clips on an object tree and writes the result. Several clips may be added with
// weights in one pass (a cross-fade); each property gets the weighted mean of the clips that
// animate it, and a step property the value of the heaviest.
class AnimationSampler {
 public:
  explicit AnimationSampler(GameObject& root) : root_(root) {}

  void Add(const AnimationClip& clip, float time, float weight = 1.0f);
  void Apply();
  // Forgets the objects found so far (after the tree changed).
  void Rebind() { bindings_.clear(); }

 private:
  struct Entry {
    const PropertyBinding* binding = nullptr;
    float sum = 0.0f;
    float weight = 0.0f;
    float heaviestWeight = -1.0f;
    float heaviestValue = 0.0f;
  };
  const PropertyBinding& BindingFor(const AnimationCurve& curve);

  GameObject& root_;
  std::map<std::string, PropertyBinding> bindings_;
  std::map<std::string, Entry> pending_;
};

}  // namespace engine
