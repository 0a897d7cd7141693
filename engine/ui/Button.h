#pragma once

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

// A control that is clicked: a press and a release on it, or Return while it has focus.
// onPointerDown and onPointerUp serve controls that act while held (a jump button).
class Button : public Selectable {
 public:
  unsigned HandledEvents() const override {
    return Selectable::HandledEvents() | kPointerClick | kSubmit;
  }
  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnPointerClick(PointerEventData& data) override;
  void OnSubmit() override;

  // Clicks it from code, as a player would (nothing happens when it cannot be used).
  void Press();

  Event<> onClick;
  Event<> onPointerDown;
  Event<> onPointerUp;
  int clickCount = 0;
};

}  // namespace engine
