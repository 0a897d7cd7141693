#pragma once

#include "engine//core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/JsonEnum.h"
#include "engine/ui/UiEvents.h"

namespace engine {

// An on-screen stick reporting Horizontal and Vertical in -1..1. Fixed: the stick stays where the
// layout put it. Floating: the stick appears where the finger goes down inside the component's
// area and stays there. Dynamic: as floating, and the stick follows a finger that pulls beyond
// moveThreshold. The component sits on the touch area (for a fixed stick: the stick's base);
// background is the base ring, handle the knob.
class VirtualJoystick : public Component, public UiEventHandler {
 public:
  enum class Type { Fixed, Floating, Dynamic };
  enum class AxisOptions { Both, Horizontal, Vertical };

  void DescribeFields(Fields& f) override;
  void Start() override;
  void OnDisable() override;

  unsigned HandledEvents() const override { return kPointerDown | kPointerUp | kDrag | kBeginDrag; }
  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  bool useDragThreshold() const override { return false; }

  float Horizontal() const { return input_.x; }
  float Vertical() const { return input_.y; }
  Vec2 Direction() const { return input_; }
  bool held() const { return pointerId_ != kNoPointer; }

  Type type = Type::Fixed;
  AxisOptions axisOptions = AxisOptions::Both;
  float handleRange = 1.0f;    // how far the knob travels, in base radii
  float deadZone = 0.0f;       // tilts below this read as 0
  float moveThreshold = 1.0f;  // Dynamic: pull (in base radii) beyond which the base follows
  bool snapX = false;          // report -1, 0 or 1
  bool snapY = false;
  ObjectRef background;
  ObjectRef handle;

 private:
  static constexpr int kNoPointer = -1000;
  void Release();
  void MoveBackgroundTo(Vec2 screenPoint);
  float Snap(float value, bool snap) const;
  Vec2 input_{0.0f};
  int pointerId_ = kNoPointer;
};

PARTYRUN_JSON_ENUM(VirtualJoystick::Type, {{VirtualJoystick::Type::Fixed, "Fixed"},
                                           {VirtualJoystick::Type::Floating, "Floating"},
                                           {VirtualJoystick::Type::Dynamic, "Dynamic"}})
PARTYRUN_JSON_ENUM(VirtualJoystick::AxisOptions,
                   {{VirtualJoystick::AxisOptions::Both, "Both"},
                    {VirtualJoystick::AxisOptions::Horizontal, "Horizontal"},
                    {VirtualJoystick::AxisOptions::Vertical, "Vertical"}})

}  // namespace engine
