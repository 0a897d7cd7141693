/*
 * Sums one finger's drag within a frame and reports it as look axes. A press claims the pad, and
 * drags stamp their sum with the frame number, so an old sum reads as zero without a reset.
 */
#include "engine/input/TouchLookPad.h"

#include <algorithm>

#include "engine/core/App.h"

namespace engine {

void TouchLookPad::OnDisable() {
  pointerId_ = kNoPointer;
  delta_ = Vec2(0.0f);
}

void TouchLookPad::OnPointerDown(PointerEventData& data) {
  if (pointerId_ != kNoPointer) return;
  pointerId_ = data.pointerId;
  lastPosition_ = data.position;
}

void TouchLookPad::OnDrag(PointerEventData& data) {
  if (data.pointerId != pointerId_) return;
  int64_t frame = app().time().frameCount();
  if (deltaFrame_ != frame) delta_ = Vec2(0.0f);
  delta_ += data.position - lastPosition_;
  deltaFrame_ = frame;
  lastPosition_ = data.position;
}

void TouchLookPad::OnPointerUp(PointerEventData& data) {
  // The sum survives release, so movement made earlier in this frame still counts.
  if (data.pointerId != pointerId_) return;
  pointerId_ = kNoPointer;
}

Vec2 TouchLookPad::FrameDelta() const {
  if (deltaFrame_ != app().time().frameCount() || pixelsPerUnit <= 0.0f) return Vec2(0.0f);
  // With 20 pixels per unit, a 10 pixel drag gives 0.5.
  return delta_ / pixelsPerUnit;
}

float TouchLookPad::Horizontal() const {
  return std::clamp(FrameDelta().x, -1.0f, 1.0f);
}
// Screen y grows downwards; looking up is positive.
float TouchLookPad::Vertical() const {
  return std::clamp(-FrameDelta().y, -1.0f, 1.0f);
}

}  // namespace engine
