/*
 * Wires the object's button, added if absent, to a handler that passes the url to the link opener.
 */
#include "game/ui/ButtonOpenLink.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/LinkOpener.h"

namespace game {

void ButtonOpenLink::OnEnable() {
  // Enabling again must not add a second listener, or one click would open the link twice.
  if (connected_) return;
  connected_ = true;
  auto* button = GetComponent<engine::Button>();
  if (!button) button = &gameObject().AddComponent<engine::Button>();
  engine::Ref<ButtonOpenLink> self = RefTo<ButtonOpenLink>();
  button->onClick.AddListener([self] {
    if (auto* link = self.Get()) link->Open();
  });
}

bool ButtonOpenLink::Open() const {
  return engine::LinkOpener::Of(app()).Open(url);
}

}  // namespace game
