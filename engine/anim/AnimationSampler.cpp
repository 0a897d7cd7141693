/*
 * Blends clips property by property: Add gathers weighted sums in pending_, and Apply writes the
 * results and empties it. Pending entries point into bindings_, so Rebind must not come between
 * the two.
 */
#include "engine/anim/AnimationSampler.h"

namespace engine {

const PropertyBinding& AnimationSampler::BindingFor(const AnimationCurve& curve) {
  std::string key = curve.path + "\n" + curve.property;
  auto it = bindings_.find(key);
  if (it == bindings_.end() || !it->second.valid()) {
    it = bindings_.insert_or_assign(key, PropertyBinding::Bind(root_, curve.path, curve.property))
             .first;
  }
  return it->second;
}

void AnimationSampler::Add(const AnimationClip& clip, float time, float weight) {
  if (weight <= 0.0f) return;
  float t = clip.WrapTime(time);
  for (const auto& curve : clip.curves) {
    const PropertyBinding& binding = BindingFor(curve);
    if (!binding.valid()) continue;
    std::string key = curve.path + "\n" + curve.property;
    Entry& e = pending_[key];
    e.binding = &binding;
    float value = curve.Evaluate(t);
    e.sum += value * weight;
    e.weight += weight;
    // Strictly greater, so on equal weights the clip added first wins.
    if (weight > e.heaviestWeight) {
      e.heaviestWeight = weight;
      e.heaviestValue = value;
    }
  }
}

void AnimationSampler::Apply() {
  for (auto& [key, e] : pending_) {
    if (!e.binding || e.weight <= 0.0f) continue;
    // Dividing by the gathered weight means a property in only one clip is not faded: 8 at weight
    // 0.25 gives 2 / 0.25 = 8.
    e.binding->Set(e.binding->discrete() ? e.heaviestValue : e.sum / e.weight);
  }
  pending_.clear();
}

}  // namespace engine
