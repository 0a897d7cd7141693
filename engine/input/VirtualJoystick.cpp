/*
 * Turns one finger's position relative to a base ring into a tilt, and moves ring and knob to
 * match. A press claims the stick, brings a non-fixed ring to the finger and runs the drag code at
 * once; later drags compute the tilt afresh from the ring's current place. Pointer release and
 * disabling share one routine that returns the stick to rest.
 */
#include "engine/input/VirtualJoystick.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RefUtil.h"

namespace engine {

void VirtualJoystick::DescribeFields(Fields& f) {
  f("type", type)("axisOptions", axisOptions)("handleRange", handleRange)("deadZone", deadZone)(
      "moveThreshold", moveThreshold)("snapX", snapX)("snapY", snapY)("background", background)(
      "handle", handle);
}

void VirtualJoystick::Start() {
  // A floating stick shows only while a finger holds it.
  if (type != Type::Fixed && !held()) {
    // When the base is the component's own object, hiding it would switch off the touch area too,
    // so it stays active.
    if (GameObject* bg = background.Get(); bg && bg != &gameObject()) bg->SetActive(false);
  }
}

void VirtualJoystick::OnDisable() {
  Release();
}

namespace {

// Moves an element so that its centre lands on a canvas point.
void CenterOn(RectTransform& rt, Vec2 canvasPoint) {
  auto frame = rt.frame();
  GameObject* parent = rt.gameObject().parent();
  if (!frame || !parent) return;
  auto parentFrame = RectTransform::FrameOf(*parent);
  if (!parentFrame || parentFrame->scale.x == 0.0f || parentFrame->scale.y == 0.0f) return;
  Vec2 delta = canvasPoint - frame->CanvasRect().center();
  // The distance is in canvas units, but anchoredPosition is in the parent's: 30 canvas units
  // under a parent scale of 2 become 15.
  rt.anchoredPosition += delta / parentFrame->scale;
}

}  // namespace

void VirtualJoystick::MoveBackgroundTo(Vec2 screenPoint) {
  auto* bg = ComponentOn<RectTransform>(background);
  Canvas* canvas = Canvas::RootCanvasOf(gameObject());
  if (!bg || !canvas || bg->gameObject().parent() == nullptr) return;
  if (&bg->gameObject() == &gameObject()) return;  // the base is the area itself: it cannot move
  bg->gameObject().SetActive(true);
  CenterOn(*bg, canvas->ScreenToCanvas(screenPoint));
}

void VirtualJoystick::OnPointerDown(PointerEventData& data) {
  if (pointerId_ != kNoPointer) return;  // already held by another finger
  pointerId_ = data.pointerId;
  if (type != Type::Fixed) MoveBackgroundTo(data.position);
  // Handling the press as a drag lets an off-centre press on a fixed stick tilt it without waiting
  // for movement.
  OnDrag(data);
}

float VirtualJoystick::Snap(float value, bool snap) const {
  if (!snap || value == 0.0f) return value;
  return value > 0.0f ? 1.0f : -1.0f;
}

void VirtualJoystick::OnDrag(PointerEventData& data) {
  if (data.pointerId != pointerId_) return;
  Canvas* canvas = Canvas::RootCanvasOf(gameObject());
  GameObject* bgObject = background.Get() ? background.Get() : &gameObject();
  auto bg = RectTransform::FrameOf(*bgObject);
  if (!canvas || !bg) return;
  Rect ring = bg->CanvasRect();
  Vec2 radius = ring.size() * 0.5f;
  if (radius.x <= 0.0f || radius.y <= 0.0f) return;
  // Measured in base radii, so 1 is the ring's edge: with a radius of 100, a finger 50 to the
  // right gives 0.5.
  Vec2 offset = (canvas->ScreenToCanvas(data.position) - ring.center()) / radius;
  if (axisOptions == AxisOptions::Horizontal) offset.y = 0.0f;
  if (axisOptions == AxisOptions::Vertical) offset.x = 0.0f;
  // Taken after the unused axis is zeroed, so a pull along that axis counts towards neither the
  // dead zone nor the threshold.
  float magnitude = glm::length(offset);

  // With a pull of 1.5, a threshold of 1 and a radius of 100, the base moves 50 towards the
  // finger.
  if (type == Type::Dynamic && magnitude > moveThreshold) {
    // The base slides after the finger so that the knob stays at the threshold.
    Vec2 follow = offset / magnitude * (magnitude - moveThreshold) * radius;
    if (auto* bgRt = ComponentOn<RectTransform>(background); bgRt && bgObject != &gameObject()) {
      CenterOn(*bgRt, ring.center() + follow);
    }
  }

  // Dividing by the length caps the tilt at 1 and keeps its direction.
  Vec2 value = magnitude > 1.0f ? offset / magnitude : offset;
  if (magnitude < deadZone) value = Vec2(0.0f);
  // Snapping follows the dead zone, so a tilt of 0.1 with a dead zone of 0.2 reads 0, not 1.
  input_ = Vec2(Snap(value.x, snapX), Snap(value.y, snapY));
  if (auto* knob = ComponentOn<RectTransform>(handle)) {
    auto knobParent = knob->gameObject().parent()
                          ? RectTransform::FrameOf(*knob->gameObject().parent())
                          : std::nullopt;
    Vec2 scale = knobParent ? knobParent->scale : Vec2(1.0f);
    // Uses the unsnapped value, so the knob keeps following the finger while the reported axes
    // jump between -1, 0 and 1.
    knob->anchoredPosition = value * radius * handleRange / scale;
  }
}

void VirtualJoystick::OnPointerUp(PointerEventData& data) {
  if (data.pointerId != pointerId_) return;
  Release();
}

void VirtualJoystick::Release() {
  pointerId_ = kNoPointer;
  input_ = Vec2(0.0f);
  if (auto* knob = ComponentOn<RectTransform>(handle)) knob->anchoredPosition = Vec2(0.0f);
  if (type != Type::Fixed) {
    if (GameObject* bg = background.Get(); bg && bg != &gameObject()) bg->SetActive(false);
  }
}

}  // namespace engine
