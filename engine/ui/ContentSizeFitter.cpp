/*
 * Resizes an element to the minimum or preferred size its layout group reports, separately for
 * each axis.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/core/GameObject.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void ContentSizeFitter::ApplyLayout() {
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return;
  // Both sizes are read before either axis changes, so the height does not reflect the new width.
  Vec2 preferred = LayoutGroup::PreferredSizeOf(gameObject());
  Vec2 min = LayoutGroup::MinSizeOf(gameObject());
  FitMode modes[2] = {horizontalFit, verticalFit};
  for (int axis = 0; axis < 2; ++axis) {
    if (modes[axis] == FitMode::PreferredSize) rt->SetSizeWithCurrentAnchors(axis, preferred[axis]);
    if (modes[axis] == FitMode::MinSize) rt->SetSizeWithCurrentAnchors(axis, min[axis]);
  }
}

}  // namespace engine
