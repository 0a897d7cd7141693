/*
 * Picks one of two hooks by whether the input reports a handheld, once per component.
 */
#include "game/ui/IfDesktop.h"

#include "engine/core/App.h"
#include "engine/input/Input.h"

namespace game {

void IfDesktop::OnEnable() {
  if (invoked_) return;
  invoked_ = true;
  if (engine::Input::Of(app()).handheld()) {
    IFNOT_DESKTOP.Invoke();
  } else {
    IF_DESKTOP.Invoke();
  }
}

}  // namespace game
