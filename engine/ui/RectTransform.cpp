/*
 * Turns anchors, pivot, offset and size into rectangles on the canvas. FrameOf climbs to the root
 * canvas and builds each frame from its parent's on the way back; nothing is cached, so a changed
 * field counts from the next call. The rectangle methods build on that frame and have fallbacks
 * for objects outside a root canvas.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void RectTransform::DescribeFields(Fields& f) {
  f("anchorMin", anchorMin)("anchorMax", anchorMax)("pivot", pivot)(
      "anchoredPosition", anchoredPosition)("sizeDelta", sizeDelta);
}

void RectTransform::StretchToParent() {
  anchorMin = Vec2(0.0f);
  anchorMax = Vec2(1.0f);
  anchoredPosition = Vec2(0.0f);
  sizeDelta = Vec2(0.0f);
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  auto* parent = gameObject().parent();
  Vec2 parentSize(0.0f);
  if (parent) {
    if (auto f = FrameOf(*parent)) parentSize = f->size;
  }
  int i = axis == 0 ? 0 : 1;
  // In a parent 400 wide, anchors 0.25 and 0.75 span 200, so a size of 300 needs a sizeDelta of
  // 100.
  sizeDelta[i] = size - parentSize[i] * (anchorMax[i] - anchorMin[i]);
}

Rect RectTransform::Frame::CanvasRect() const {
  Vec2 lower = pivotPosition - scale * size * pivot;
  Vec2 extent = scale * size;
  return {lower.x, lower.y, extent.x, extent.y};
}

std::optional<RectTransform::Frame> RectTransform::FrameOf(const GameObject& object) {
  if (auto* own = object.GetComponent<Canvas>(); own && own->isRootCanvas()) {
    Frame root;
    root.size = own->size();
    root.pivotPosition = root.size * 0.5f;
    return root;
  }
  GameObject* parent = object.parent();
  if (!parent) return std::nullopt;
  auto parentFrame = FrameOf(*parent);
  if (!parentFrame) return std::nullopt;
  auto* rt = object.GetComponent<RectTransform>();
  // An object without a RectTransform passes its parent's frame on unchanged, leaving out its own
  // scale.
  if (!rt) return parentFrame;

  // Local coordinates start at the parent's pivot, so its lower corner lies at minus size times
  // pivot.
  Vec2 parentLower = -parentFrame->size * parentFrame->pivot;
  Vec2 anchorLower = parentLower + parentFrame->size * rt->anchorMin;
  Vec2 anchorUpper = parentLower + parentFrame->size * rt->anchorMax;
  Frame frame;
  frame.size = (anchorUpper - anchorLower) + rt->sizeDelta;
  frame.pivot = rt->pivot;
  Vec2 pivotLocal = anchorLower + (anchorUpper - anchorLower) * rt->pivot + rt->anchoredPosition;
  frame.pivotPosition = parentFrame->LocalToCanvas(pivotLocal);
  Vec3 scale = object.transform().localScale();
  // Scales multiply down the tree, while size stays unscaled until CanvasRect applies both.
  frame.scale = parentFrame->scale * Vec2(scale.x, scale.y);
  return frame;
}

Rect RectTransform::rect() const {
  auto f = frame();
  if (!f) return {-sizeDelta.x * pivot.x, -sizeDelta.y * pivot.y, sizeDelta.x, sizeDelta.y};
  return {-f->size.x * f->pivot.x, -f->size.y * f->pivot.y, f->size.x, f->size.y};
}

Rect RectTransform::CanvasRect() const {
  auto f = frame();
  return f ? f->CanvasRect() : Rect{};
}

Rect RectTransform::ScreenRect() const {
  Canvas* root = canvas();
  return root ? root->CanvasToScreen(CanvasRect()) : Rect{};
}

Canvas* RectTransform::canvas() const {
  return Canvas::RootCanvasOf(gameObject());
}

}  // namespace engine
