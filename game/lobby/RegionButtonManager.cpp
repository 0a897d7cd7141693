/*
 * Builds one button per region and handles the player's choice of one. Start collects the names,
 * creates the buttons and shows the connected region; a click reaches ChooseRegion, which saves
 * the name, drops the connection and opens the loading scene. The stored value is what carries the
 * choice across the scene change.
 */
#include "game/lobby/RegionButtonManager.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/lobby/ConnectAndLoad.h"
#include "game/match/RefComponent.h"
#include "net/view/NetworkService.h"

namespace game {

void RegionButtonManager::Start() {
  auto* network = app().Service<net::NetworkService>();
  // Names set in the scene win; the client's regions are used only when that list is empty.
  if (regionNames.empty() && network) {
    for (const auto& [name, address] : network->client().Regions()) regionNames.push_back(name);
  }
  engine::Ref<RegionButtonManager> self = RefTo<RegionButtonManager>();
  for (const std::string& region : regionNames) {
    engine::GameObject* button = app().Instantiate(buttonPrefab, engine::Vec3(0.0f),
                                                   engine::QuatIdentity(), buttonParent.Get());
    if (!button) continue;
    button->SetName("Region_" + region);
    button->SetActive(true);
    if (auto* label = button->GetComponentInChildren<engine::Text>()) label->SetText(region);
    if (auto* control = button->GetComponent<engine::Button>()) {
      // The listener holds a Ref instead of this, so a click after the manager is gone does
      // nothing. The region is captured by copy because the loop variable does not outlive Start.
      control->onClick.AddListener([self, region] {
        if (auto* manager = self.Get()) manager->ChooseRegion(region);
      });
    }
  }
  ShowRegion(GetRegion());
}

std::string RegionButtonManager::GetRegion() const {
  auto* network = app().Service<net::NetworkService>();
  // Without a connection the result is empty, and Start then shows "Server Region ()".
  if (!network || !network->client().IsConnected()) return {};
  return network->client().Region();
}

void RegionButtonManager::ChooseRegion(const std::string& region) {
  // Saved before the disconnect and the scene load, since the loading scene connects to the stored
  // region.
  app().store().SetString(ConnectAndLoad::kRegionKey, region);
  app().store().Save();
  // Shows the name passed in, because GetRegion would still report the old connection here.
  ShowRegion(region);
  // Even the region already in use reconnects: the player asked for a fresh connection.
  if (auto* network = app().Service<net::NetworkService>()) network->client().Disconnect();
  app().scenes().LoadScene(kLoadingScene);
}

void RegionButtonManager::ShowRegion(const std::string& region) {
  if (auto* label = ComponentOf<engine::Text>(regionInfo)) {
    label->SetText("Server Region (" + region + ")");
  }
}

}  // namespace game
