#pragma once

#include <functional>
#include <string>

#include "engine/core/Ref.h"

namespace engine {

class GameObject;

// A number of an object that clips animate, found by a curve's path and property name:
// "active"; "position.x|y|z", "rotation.x|y|z" (local Euler degrees), "scale.x|y|z";
// "alpha" (the object's CanvasGroup, else its graphic's colour); "color.r|g|b|a";
// "anchoredPosition.x|y", "sizeDelta.x|y" (RectTransform); "fillAmount" (Image).
class PropertyBinding {
 public:
  // Unbound when the path or the property leads nowhere.
  static PropertyBinding Bind(GameObject& root, const std::string& path,
                              const std::string& property);

  bool valid() const { return static_cast<bool>(set_) && target_.Alive(); }
  void Set(float value) const;
  float Get() const;
  // Steps (the active flag) are not blended: the stronger side wins.
  bool discrete() const { return discrete_; }
  GameObject* target() const { return target_.Get(); }

 private:
  Ref<GameObject> target_;
  std::function<void(GameObject&, float)> set_;
  std::function<float(GameObject&)> get_;
  bool discrete_ = false;
};

}  // namespace engine
