#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiEvents.h"

namespace engine {

// A touch area that turns finger movement into look axes: Horizontal and Vertical are the
// movement of this frame divided by pixelsPerUnit, in -1..1 (up positive), and 0 in frames without
// movement.
class TouchLookPad : public Component, public UiEventHandler {
 public:
  void DescribeFields(Fields& f) override { f("pixelsPerUnit", pixelsPerUnit); }
  void OnDisable() override;

  unsigned HandledEvents() const override { return kPointerDown | kPointerUp | kDrag | kBeginDrag; }
  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  bool useDragThreshold() const override { return false; }

  float Horizontal() const;
  float Vertical() const;
  bool held() const { return pointerId_ != kNoPointer; }

  float pixelsPerUnit = 20.0f;

 private:
  static constexpr int kNoPointer = -1000;
  Vec2 FrameDelta() const;
  int pointerId_ = kNoPointer;
  Vec2 lastPosition_{0.0f};
  Vec2 delta_{0.0f};
  int64_t deltaFrame_ = -1;
};

}  // namespace engine
