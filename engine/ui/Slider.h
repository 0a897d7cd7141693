#pragma once

#include "engine//core/Event.h"
#include "engine/ui/JsonEnum.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/Selectable.h"

namespace engine {

// A value between minValue and maxValue set by pressing or dragging along the control (or the
// arrow keys while it has focus). The fill stretches up to the value and the handle sits at it.
class Slider : public Selectable, public LayoutController {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  void DescribeFields(Fields& f) override;

  unsigned HandledEvents() const override {
    return Selectable::HandledEvents() | kDrag | kBeginDrag | kKeyDown;
  }
  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnKeyDown(Key key) override;
  bool useDragThreshold() const override { return false; }
  void ApplyLayout() override;
  int layoutPriority() const override { return 2; }

  float value() const { return value_; }
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * t); }

  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  Direction direction = Direction::LeftToRight;
  ObjectRef fillRect;
  ObjectRef handleRect;
  Event<float> onValueChanged;

 private:
  void Set(float v, bool notify);
  float Clamp(float v) const;
  void SetFromPointer(const PointerEventData& data);
  float value_ = 0.0f;
};

PARTYRUN_JSON_ENUM(Slider::Direction, {{Slider::Direction::LeftToRight, "LeftToRight"},
                                       {Slider::Direction::RightToLeft, "RightToLeft"},
                                       {Slider::Direction::BottomToTop, "BottomToTop"},
                                       {Slider::Direction::TopToBottom, "TopToBottom"}})

}  // namespace engine
