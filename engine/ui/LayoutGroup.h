#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/UiMath.h"

namespace engine {

class RectTransform;

// Places the active children of its element (those with a RectTransform, and not marked
// ignoreLayout). Padding is (left, right, top, bottom). Children it places are anchored to the
// group's upper-left corner.
class LayoutGroup : public Component, public LayoutController {
 public:
  void DescribeFields(Fields& f) override;

  // The size the group needs for its children at their preferred sizes.
  virtual Vec2 PreferredSize() const = 0;

  Vec4 padding{0.0f};
  Alignment childAlignment = Alignment::UpperLeft;

  // A child's preferred size: its LayoutElement, else the preferred size of its own group, else
  // its current size, or 0 along axes whose size a group sets (where the current size would only
  // be what the group made it).
  static Vec2 PreferredSizeOf(const GameObject& child, bool controlledX = false,
                              bool controlledY = false);
  static Vec2 MinSizeOf(const GameObject& child);
  static Vec2 FlexibleOf(const GameObject& child);

 protected:
  std::vector<RectTransform*> LayoutChildren() const;
  // Own size in own units.
  Vec2 InnerSize() const;
  // Puts a child with its upper-left corner at (x, y) measured right and down from the group's
  // upper-left corner.
  void Place(RectTransform& child, Vec2 upperLeft, Vec2 size) const;
};

// Children in a row (HorizontalLayoutGroup) or a column (VerticalLayoutGroup). With childControl
// the group sets the child's size along that axis (preferred size plus a share of the space
// left, shared by flexible children, or by all with childForceExpand); without it the child keeps
// its size, and childForceExpand spreads the children over the space.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  explicit HorizontalOrVerticalLayoutGroup(int axis) : axis_(axis) {}
  void DescribeFields(Fields& f) override;
  void ApplyLayout() override;
  Vec2 PreferredSize() const override;

  float spacing = 0.0f;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool reverseArrangement = false;

 private:
  int axis_;  // 0: a row, 1: a column
};

}  // namespace engine
