#pragma once

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/ToggleGroup.h"

namespace engine {

// An on/off control; a click flips it. In a group, turning one on turns the others off. The
// graphic (a check mark) is shown while on.
class Toggle : public Selectable {
 public:
  void DescribeFields(Fields& f) override;
  void Awake() override;

  unsigned HandledEvents() const override {
    return Selectable::HandledEvents() | kPointerClick | kSubmit;
  }
  void OnPointerClick(PointerEventData&) override { Flip(); }
  void OnSubmit() override { Flip(); }

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }

  ObjectRef group;  // an object with a ToggleGroup
  ObjectRef graphic;
  Event<bool> onValueChanged;

 private:
  void Flip();
  void Set(bool on, bool notify);
  void ShowGraphic();
  bool isOn_ = false;
};

}  // namespace engine
