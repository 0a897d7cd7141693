/*
 * Collects the children that take part in a layout, works out their sizes and writes the result
 * into their RectTransforms. PreferredSize adds up what the children ask for without moving them.
 * ApplyLayout measures them all first, since the space left over is known only then, shares that
 * space out and places them one after another. Axis 0 is x and axis 1 is y; positions run right
 * and down from the upper-left corner until Place converts them.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void LayoutGroup::DescribeFields(Fields& f) {
  f("padding", padding)("childAlignment", childAlignment);
}

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
  std::vector<RectTransform*> children;
  for (auto& child : gameObject().children()) {
    if (!child->activeSelf() || child->destroying()) continue;
    auto* rt = child->GetComponent<RectTransform>();
    if (!rt) continue;
    if (auto* e = child->GetComponent<LayoutElement>(); e && e->enabled() && e->ignoreLayout) {
      continue;
    }
    children.push_back(rt);
  }
  return children;
}

Vec2 LayoutGroup::InnerSize() const {
  auto frame = RectTransform::FrameOf(gameObject());
  Vec2 size = frame ? frame->size : Vec2(0.0f);
  // Padding wider than the group gives 0 rather than a negative size.
  return {std::max(0.0f, size.x - padding.x - padding.y),
          std::max(0.0f, size.y - padding.z - padding.w)};
}

void LayoutGroup::Place(RectTransform& child, Vec2 upperLeft, Vec2 size) const {
  auto frame = RectTransform::FrameOf(gameObject());
  if (!frame) return;
  // Anchored at the group's upper-left corner; the pivot offsets the child's position.
  child.anchorMin = Vec2(0.0f, 1.0f);
  child.anchorMax = Vec2(0.0f, 1.0f);
  child.sizeDelta = size;
  // Anchored y grows upwards, hence the minus: a 100 by 40 child with pivot (0.5, 0.5) at (10, 20)
  // gets (60, -40).
  child.anchoredPosition =
      Vec2(upperLeft.x + size.x * child.pivot.x, -(upperLeft.y + size.y * (1.0f - child.pivot.y)));
}

Vec2 LayoutGroup::PreferredSizeOf(const GameObject& child, bool controlledX, bool controlledY) {
  Vec2 size(0.0f);
  if (auto frame = RectTransform::FrameOf(child)) size = frame->size;
  // Otherwise the size set by the last layout would count as the wish for the next, and a child
  // could not shrink back.
  if (controlledX) size.x = 0.0f;
  if (controlledY) size.y = 0.0f;
  // The first enabled group decides both axes, replacing the current size even where it is not
  // controlled.
  for (auto* group : child.GetComponents<LayoutGroup>()) {
    if (group->enabled()) {
      size = group->PreferredSize();
      break;
    }
  }
  if (auto* e = child.GetComponent<LayoutElement>(); e && e->enabled()) {
    // Zero is a real preference here; only negative values are unset.
    if (e->preferredWidth >= 0.0f) size.x = e->preferredWidth;
    if (e->preferredHeight >= 0.0f) size.y = e->preferredHeight;
  }
  Vec2 min = MinSizeOf(child);
  // The minimum wins over a smaller preferred size.
  return glm::max(size, min);
}

Vec2 LayoutGroup::MinSizeOf(const GameObject& child) {
  Vec2 min(0.0f);
  if (auto* e = child.GetComponent<LayoutElement>(); e && e->enabled()) {
    min = Vec2(std::max(0.0f, e->minWidth), std::max(0.0f, e->minHeight));
  }
  return min;
}

Vec2 LayoutGroup::FlexibleOf(const GameObject& child) {
  Vec2 flexible(0.0f);
  if (auto* e = child.GetComponent<LayoutElement>(); e && e->enabled()) {
    flexible = Vec2(std::max(0.0f, e->flexibleWidth), std::max(0.0f, e->flexibleHeight));
  }
  return flexible;
}

void HorizontalOrVerticalLayoutGroup::DescribeFields(Fields& f) {
  LayoutGroup::DescribeFields(f);
  f("spacing", spacing)("childControlWidth", childControlWidth)(
      "childControlHeight", childControlHeight)("childForceExpandWidth", childForceExpandWidth)(
      "childForceExpandHeight", childForceExpandHeight)("reverseArrangement", reverseArrangement);
}

Vec2 HorizontalOrVerticalLayoutGroup::PreferredSize() const {
  int main = axis_;
  int cross = 1 - axis_;
  auto children = LayoutChildren();
  Vec2 size(0.0f);
  for (auto* child : children) {
    Vec2 pref = PreferredSizeOf(child->gameObject(), childControlWidth, childControlHeight);
    size[main] += pref[main];
    size[cross] = std::max(size[cross], pref[cross]);
  }
  // The check keeps the unsigned size() - 1 from wrapping around when there are no children.
  if (children.size() > 1) size[main] += spacing * static_cast<float>(children.size() - 1);
  size.x += padding.x + padding.y;
  size.y += padding.z + padding.w;
  return size;
}

void HorizontalOrVerticalLayoutGroup::ApplyLayout() {
  auto children = LayoutChildren();
  // From here on n is at least 1, which n - 1 below relies on.
  if (children.empty()) return;
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  int main = axis_;
  int cross = 1 - axis_;
  bool control[2] = {childControlWidth, childControlHeight};
  bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
  Vec2 inner = InnerSize();
  Vec2 align(AlignmentX(childAlignment), AlignmentY(childAlignment));
  Vec2 origin(padding.x, padding.z);  // from the upper-left corner, x right and y down
  size_t n = children.size();

  std::vector<Vec2> sizes(n);
  std::vector<float> flex(n, 0.0f);
  float used = spacing * static_cast<float>(n - 1);
  float flexTotal = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const GameObject& o = children[i]->gameObject();
    Vec2 own = RectTransform::FrameOf(o) ? RectTransform::FrameOf(o)->size : Vec2(0.0f);
    Vec2 pref = PreferredSizeOf(o, control[0], control[1]);
    sizes[i] = own;
    if (control[main]) sizes[i][main] = pref[main];
    if (control[cross]) {
      // Without expansion a child is cut to the inner size across the row, but along it nothing is
      // cut.
      sizes[i][cross] = expand[cross] ? inner[cross] : std::min(pref[cross], inner[cross]);
    }
    flex[i] = FlexibleOf(o)[main];
    // Expansion raises a weight to at least 1; a child with flexible size 3 still gets three times
    // the share of one with 1.
    if (expand[main]) flex[i] = std::max(flex[i], 1.0f);
    flexTotal += flex[i];
    used += sizes[i][main];
  }

  // When the children need more than the inner size there is nothing to share: they keep their
  // sizes and run past the edge.
  float extra = std::max(0.0f, inner[main] - used);
  std::vector<float> slots(n);
  for (size_t i = 0; i < n; ++i) {
    // With 300 inside, spacing 10, preferred widths 50 and 100 and equal weights, used is 160 and
    // extra 140, so each gains 70: 120 and 170.
    float share = flexTotal > 0.0f ? extra * flex[i] / flexTotal : 0.0f;
    if (control[main]) {
      sizes[i][main] += share;
      slots[i] = sizes[i][main];
    } else {
      // The child keeps its size and only its slot grows, by an equal part whatever the weights.
      slots[i] = sizes[i][main] + (expand[main] ? extra / static_cast<float>(n) : 0.0f);
    }
  }
  float total = spacing * static_cast<float>(n - 1);
  for (float s : slots) total += s;
  // Slots may have taken up the extra space already, so only what still remains shifts the whole
  // row.
  float cursor = origin[main] + std::max(0.0f, inner[main] - total) * align[main];
  for (size_t i = 0; i < n; ++i) {
    Vec2 upperLeft(0.0f);
    // A slot wider than its child leaves room, which the alignment divides.
    upperLeft[main] = cursor + (slots[i] - sizes[i][main]) * align[main];
    upperLeft[cross] = origin[cross] + (inner[cross] - sizes[i][cross]) * align[cross];
    Place(*children[i], upperLeft, sizes[i]);
    cursor += slots[i] + spacing;
  }
}

}  // namespace engine
