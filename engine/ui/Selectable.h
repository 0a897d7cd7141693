#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiEvents.h"
#include "engine/ui/UiMath.h"

namespace engine {

class Graphic;

// The base of every control: whether it can be used (its own flag and the enclosing groups), its
// pointer and focus state, and the tint it gives its target graphic in each state.
class Selectable : public Component, public UiEventHandler {
 public:
  enum class State { Normal, Highlighted, Pressed, Selected, Disabled };

  void DescribeFields(Fields& f) override;
  void Awake() override;
  void Update() override;
  void OnDisable() override;

  unsigned HandledEvents() const override {
    return kPointerEnter | kPointerExit | kPointerDown | kPointerUp | kSelect | kDeselect;
  }
  void OnPointerEnter(PointerEventData&) override { hovered_ = true; }
  void OnPointerExit(PointerEventData&) override { hovered_ = false; }
  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnSelect() override { selected_ = true; }
  void OnDeselect() override { selected_ = false; }
  bool selectable() const override { return IsInteractable(); }

  // Usable: enabled, interactable, and no enclosing group says otherwise.
  bool IsInteractable() const;
  State state() const;
  bool pressed() const { return pressed_; }
  Graphic* targetGraphicComponent() const;

  bool interactable = true;
  ObjectRef targetGraphic;  // an object with a graphic; defaults to the graphic on this object
  Color normalColor = kWhite;
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

 protected:
  void ApplyTint();

 private:
  bool hovered_ = false;
  bool pressed_ = false;
  bool selected_ = false;
};

}  // namespace engine
