/*
 * Replaces the phone layout's scale and anchored position on devices that are not handheld.
 */
#include "game/ui/IfDesktopUI.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"

namespace game {

void IfDesktopUI::OnEnable() {
  if (applied_) return;
  // Set before the handheld check, so later enables do not overwrite changes made since.
  applied_ = true;
  if (engine::Input::Of(app()).handheld()) return;
  transform().SetLocalScale(desktopScale);
  if (auto* rect = GetComponent<engine::RectTransform>()) {
    rect->anchoredPosition = engine::Vec2(desktopPosition.x, desktopPosition.y);
  }
}

}  // namespace game
