/*
 * Pointer and focus handlers only record flags; state() combines them with usability into one
 * State, and ApplyTint passes that state's colour to the graphic. Since Update repeats this,
 * changed colours, flags or groups show without any notification.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RefUtil.h"

namespace engine {

void Selectable::DescribeFields(Fields& f) {
  f("interactable", interactable)("targetGraphic", targetGraphic)("normalColor", normalColor)(
      "highlightedColor", highlightedColor)("pressedColor", pressedColor)(
      "selectedColor", selectedColor)("disabledColor", disabledColor);
}

void Selectable::Awake() {
  ApplyTint();
}
void Selectable::Update() {
  ApplyTint();
}

void Selectable::OnDisable() {
  // Clears the flags so that a control enabled again doesn't come back pressed or highlighted.
  hovered_ = pressed_ = selected_ = false;
  ApplyTint();
}

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::InteractableOf(gameObject());
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) pressed_ = true;
}

void Selectable::OnPointerUp(PointerEventData&) {
  // Not guarded by IsInteractable, so a control that becomes unusable during a press still lets go
  // of it.
  pressed_ = false;
}

// The order of the tests is the priority: a control both pressed and hovered is Pressed, and a
// selected one doesn't show hovering.
Selectable::State Selectable::state() const {
  if (!IsInteractable()) return State::Disabled;
  if (pressed_) return State::Pressed;
  if (selected_) return State::Selected;
  if (hovered_) return State::Highlighted;
  return State::Normal;
}

// Also falls back to this object's graphic when the referenced object has none.
Graphic* Selectable::targetGraphicComponent() const {
  if (auto* g = ComponentOn<Graphic>(targetGraphic)) return g;
  return GetComponent<Graphic>();
}

void Selectable::ApplyTint() {
  Graphic* g = targetGraphicComponent();
  if (!g) return;
  switch (state()) {
    case State::Normal:
      g->SetTint(normalColor);
      break;
    case State::Highlighted:
      g->SetTint(highlightedColor);
      break;
    case State::Pressed:
      g->SetTint(pressedColor);
      break;
    case State::Selected:
      g->SetTint(selectedColor);
      break;
    case State::Disabled:
      g->SetTint(disabledColor);
      break;
  }
}

}  // namespace engine
