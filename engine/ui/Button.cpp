/*
 * Turns pointer and submit events into one guarded Press(), which counts and announces the click.
 */
#include "engine/ui/Button.h"

namespace engine {

void Button::OnPointerDown(PointerEventData& data) {
  Selectable::OnPointerDown(data);
  if (IsInteractable()) onPointerDown.Invoke();
}

void Button::OnPointerUp(PointerEventData& data) {
  // Read before the base class handles the release, which may change it.
  bool wasPressed = pressed();
  Selectable::OnPointerUp(data);
  if (wasPressed) onPointerUp.Invoke();
}

void Button::OnPointerClick(PointerEventData&) {
  Press();
}

void Button::OnSubmit() {
  Press();
}

void Button::Press() {
  if (!IsInteractable()) return;
  ++clickCount;
  onClick.Invoke();
}

}  // namespace engine
