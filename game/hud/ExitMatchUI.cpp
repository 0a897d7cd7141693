/*
 * Connects the leave button once and carries out the exit. ExitMatch ends the match state first,
 * then leaves the room if there is one, and loads a scene last, so it works offline too.
 */
#include "game/hud/ExitMatchUI.h"

#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Button.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

void ExitMatchUI::OnEnable() {
  // OnEnable can run many times; a second listener would leave twice. The flag is set only once a
  // button is found, so a later enable can still connect.
  if (connected_) return;
  auto* button = GetComponent<engine::Button>();
  if (!button) return;
  connected_ = true;
  engine::Ref<ExitMatchUI> self = RefTo<ExitMatchUI>();
  button->onClick.AddListener([self] {
    if (auto* exit = self.Get()) exit->ExitMatch();
  });
}

void ExitMatchUI::ExitMatch() {
  if (auto* match = RunTimeManager::Instance()) match->ExitMatch();
  if (auto* network = app().Service<net::NetworkService>(); network && network->client().InRoom()) {
    network->client().LeaveRoom(true);
  }
  auto& scenes = app().scenes();
  if (scenes.Exists(kResultScene)) {
    scenes.LoadScene(kResultScene);
    return;
  }
  app().log().Warning(std::string("exit: no scene \"") + kResultScene + "\"; going to " +
                      kFallbackScene);
  scenes.LoadScene(kFallbackScene);
}

}  // namespace game
