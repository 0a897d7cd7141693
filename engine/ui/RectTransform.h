#pragma once

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiMath.h"

namespace engine {

class Canvas;

// Where a UI element sits inside its parent's rectangle: anchors (fractions of the parent's
// rectangle), a pivot (a fraction of its own), the pivot's offset from the anchors, and the size
// beyond the anchors. The object's Transform contributes its local scale. Rectangles are computed
// on demand from these values, so game code can set them freely.
class RectTransform : public Component {
 public:
  void DescribeFields(Fields& f) override;

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0.0f};
  Vec2 sizeDelta{100.0f, 100.0f};

  // Stretches over the whole parent.
  void StretchToParent();
  void SetAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }
  // Sets sizeDelta so that the size along one axis (0 = x, 1 = y) becomes size.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // Own rectangle relative to the pivot, in own units.
  Rect rect() const;
  // In canvas units, y up from the canvas's bottom edge.
  Rect CanvasRect() const;
  // In screen pixels, y down from the top edge.
  Rect ScreenRect() const;
  // The root canvas this element is drawn on, or null when it is on none.
  Canvas* canvas() const;

  // The placement of an element: where its pivot lies in canvas units, how much it is scaled,
  // its size in own units and its pivot. Objects without a RectTransform inside a canvas fill
  // their parent.
  struct Frame {
    Vec2 pivotPosition{0.0f};
    Vec2 scale{1.0f};
    Vec2 size{0.0f};
    Vec2 pivot{0.5f};
    Rect CanvasRect() const;
    Vec2 LocalToCanvas(Vec2 local) const { return pivotPosition + scale * local; }
    Vec2 CanvasToLocal(Vec2 p) const { return (p - pivotPosition) / scale; }
  };
  static std::optional<Frame> FrameOf(const GameObject& object);
  std::optional<Frame> frame() const { return FrameOf(gameObject()); }
};

}  // namespace engine
