/*
 * Pointer and key input become a value and end in Set, which clamps it, moves the fill and handle,
 * and then tells listeners. ApplyLayout derives the anchors from normalizedValue alone, so it can
 * be repeated at any time with the same result.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RefUtil.h"

namespace engine {

void Slider::DescribeFields(Fields& f) {
  Selectable::DescribeFields(f);
  f("minValue", minValue)("maxValue", maxValue)("wholeNumbers", wholeNumbers)(
      "direction", direction)("fillRect", fillRect)("handleRect", handleRect)("value", value_);
}

float Slider::Clamp(float v) const {
  // std::clamp needs ordered bounds, and minValue may be the larger one.
  float lo = std::min(minValue, maxValue);
  float hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

float Slider::normalizedValue() const {
  // Avoids dividing by zero on an empty range. A reversed range works: from 10 to 0, the value 7
  // gives -3 / -10 = 0.3.
  if (maxValue == minValue) return 0.0f;
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::Set(float v, bool notify) {
  v = Clamp(v);
  // Compares after clamping, so pushing past an end neither lays out nor notifies.
  if (v == value_) return;
  value_ = v;
  // Runs before the event so that listeners find the fill and handle already at the new value.
  ApplyLayout();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetFromPointer(const PointerEventData& data) {
  if (!IsInteractable()) return;
  Canvas* canvas = Canvas::RootCanvasOf(gameObject());
  auto frame = RectTransform::FrameOf(gameObject());
  if (!canvas || !frame) return;
  Rect r = frame->CanvasRect();
  Vec2 p = canvas->ScreenToCanvas(data.position);
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  float extent = horizontal ? r.width : r.height;
  if (extent <= 0.0f) return;
  float t = horizontal ? (p.x - r.x) / extent : (p.y - r.y) / extent;
  t = std::clamp(t, 0.0f, 1.0f);
  // The fraction is measured from the left or bottom, so reversed directions flip it: 0.2 from the
  // left is 0.8 for RightToLeft.
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) t = 1.0f - t;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(PointerEventData& data) {
  // The base call records the press; the value then jumps to the pointer without waiting for a
  // drag.
  Selectable::OnPointerDown(data);
  SetFromPointer(data);
}

void Slider::OnDrag(PointerEventData& data) {
  SetFromPointer(data);
}

void Slider::OnKeyDown(Key key) {
  if (!IsInteractable()) return;
  // On a reversed range the step is negative, so the increase key still moves towards maxValue:
  // from 10 to 0 it is -1.
  float step = wholeNumbers ? 1.0f : (maxValue - minValue) * 0.1f;
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  Key increase = horizontal ? (reversed ? Key::LeftArrow : Key::RightArrow)
                            : (reversed ? Key::DownArrow : Key::UpArrow);
  Key decrease = horizontal ? (reversed ? Key::RightArrow : Key::LeftArrow)
                            : (reversed ? Key::UpArrow : Key::DownArrow);
  if (key == increase) SetValue(value_ + step);
  if (key == decrease) SetValue(value_ - step);
}

void Slider::ApplyLayout() {
  float t = normalizedValue();
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  int axis = horizontal ? 0 : 1;
  if (auto* fill = ComponentOn<RectTransform>(fillRect)) {
    // At t = 0.3 the fill spans 0 to 0.3, or 0.7 to 1 when reversed. The other axis keeps its
    // anchors.
    fill->anchorMin[axis] = reversed ? 1.0f - t : 0.0f;
    fill->anchorMax[axis] = reversed ? 1.0f : t;
  }
  if (auto* handle = ComponentOn<RectTransform>(handleRect)) {
    float at = reversed ? 1.0f - t : t;
    // Equal anchors make the handle a point on this axis, so its size there comes from sizeDelta
    // alone.
    handle->anchorMin[axis] = at;
    handle->anchorMax[axis] = at;
  }
}

}  // namespace engine
