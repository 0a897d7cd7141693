/*
 * Computes the final colour and screen rectangle of a drawn element from its own fields, its
 * groups and its root canvas.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Graphic::DescribeFields(Fields& f) {
  f("color", color)("raycastTarget", raycastTarget);
}

Color Graphic::DrawColor() const {
  Color c = color * tint_;
  c.w *= CanvasGroup::AlphaOf(gameObject());
  return c;
}

Rect Graphic::ScreenRect() const {
  Canvas* root = Canvas::RootCanvasOf(gameObject());
  auto frame = RectTransform::FrameOf(gameObject());
  // Without a canvas or a frame there is no place on screen, so the rectangle is empty.
  if (!root || !frame) return {};
  return root->CanvasToScreen(frame->CanvasRect());
}

}  // namespace engine
