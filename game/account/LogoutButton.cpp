/*
 * Hooks the click of the Button on the same object to the log-out of the current GameDataManager.
 */
#include "game/account/LogoutButton.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "game/account/GameDataManager.h"

namespace game {

void LogoutButton::OnEnable() {
  // OnEnable can run again after a disable; a second listener would call LogOut twice per press.
  if (connected_) return;
  auto* button = GetComponent<engine::Button>();
  if (!button) return;
  connected_ = true;
  button->onClick.AddListener([] {
    if (auto* data = GameDataManager::Instance()) data->LogOut();
  });
}

}  // namespace game
