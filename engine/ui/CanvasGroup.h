#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class GameObject;

// Opacity and interaction of a whole subtree: alpha multiplies into every element below,
// interactable = false disables every control below, blocksRaycasts = false lets pointers pass
// through the subtree to what lies beneath. ignoreParentGroups stops the walk upwards here.
class CanvasGroup : public Component {
 public:
  void DescribeFields(Fields& f) override;

  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  // What the groups on and above an object make of it.
  static float AlphaOf(const GameObject& object);
  static bool InteractableOf(const GameObject& object);
  static bool BlocksRaycastsOf(const GameObject& object);
};

}  // namespace engine
