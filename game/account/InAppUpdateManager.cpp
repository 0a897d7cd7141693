#include "game/account/InAppUpdateManager.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"

namespace game {

void InAppUpdateManager::Start() {
  // This build has no store service to ask: the check fails and changes nothing.
  app().log().Info("update check: no app store on this platform");
}

void InAppUpdateManager::OnUpdateInfo(bool updateAvailable) {
  canUpdate = updateAvailable;
  if (auto* text = inAppStatusText.Get()) {
    text->SetText(updateAvailable ? "Update Available!" : "No Update Available!");
  }
}

void InAppUpdateManager::CheckUpdate() {
  if (!canUpdate) return;
  ++updatesStarted;
  app().log().Info("update: the store's immediate update starts");
}

}  // namespace game
