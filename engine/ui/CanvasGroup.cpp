/*
 * Works out the combined effect of all enabled groups on and above an object by walking up its
 * parents on each query. Nothing is cached, so a changed field counts at the next call.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

void CanvasGroup::DescribeFields(Fields& f) {
  f("alpha", alpha)("interactable", interactable)("blocksRaycasts", blocksRaycasts)(
      "ignoreParentGroups", ignoreParentGroups);
}

namespace {

// Visits the enabled groups from the object upwards until one ignores its parents; the visitor
// returns false to stop early.
template <class Fn>
void ForEachGroup(const GameObject& object, Fn&& visit) {
  for (const GameObject* o = &object; o; o = o->parent()) {
    for (auto* group : o->GetComponents<CanvasGroup>()) {
      if (!group->enabled()) continue;
      if (!visit(*group)) return;
      // Checked after the visit, so a group that ignores its parents still applies itself.
      if (group->ignoreParentGroups) return;
    }
  }
}

}  // namespace

float CanvasGroup::AlphaOf(const GameObject& object) {
  float alpha = 1.0f;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    // Each alpha is clamped before multiplying; two nested groups at 0.5 give 0.25.
    alpha *= std::clamp(g.alpha, 0.0f, 1.0f);
    return true;
  });
  return alpha;
}

bool CanvasGroup::InteractableOf(const GameObject& object) {
  bool interactable = true;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    // The first false ends the walk, so no group higher up can switch it back on.
    interactable = g.interactable;
    return interactable;
  });
  return interactable;
}

bool CanvasGroup::BlocksRaycastsOf(const GameObject& object) {
  bool blocks = true;
  ForEachGroup(object, [&](const CanvasGroup& g) {
    blocks = g.blocksRaycasts;
    return blocks;
  });
  return blocks;
}

}  // namespace engine
