#include "game/match/LoadingMapScreen.h"

#include "engine/core/App.h"
#include "engine/core/Singleton.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"

namespace game {

LoadingMapScreen* LoadingMapScreen::Instance() {
  return engine::Instance<LoadingMapScreen>();
}

void LoadingMapScreen::Awake() {
  if (!engine::ClaimInstance(*this)) return;
  app().DontDestroyOnLoad(gameObject());
}

void LoadingMapScreen::SetOpacity(float alpha) {
  if (auto* group = ComponentOf<engine::CanvasGroup>(canvasGroup)) {
    group->alpha = alpha;
    group->blocksRaycasts = alpha > 0.0f;
  }
}

RunTimeManager* LoadingMapScreen::Match() {
  // The match state may come after this screen, which survives every scene; found once.
  if (!match_) {
    if (auto* match = RunTimeManager::Instance()) match_ = match->RefTo<RunTimeManager>();
  }
  return match_.Get();
}

void LoadingMapScreen::ShowScreen() {
  if (auto* canvas = app().Find("Canvas")) canvas->SetActive(false);
  auto* network = app().Service<net::NetworkService>();
  auto* match = Match();
  if (network && network->client().InRoom() && match) {
    SetPlayerInMatch("0/" + std::to_string(match->currentNames().size()));
  }
  if (auto* warning = warningText.Get()) warning->SetActive(false);
  if (auto* back = background.Get()) back->SetActive(true);
  SetOpacity(1.0f);
  shown_ = true;
}

void LoadingMapScreen::HideScreen() {
  auto* match = Match();
  if (match && match->qualifiedNames().size() == 1) return;
  SetOpacity(0.0f);
  shown_ = false;
}

void LoadingMapScreen::ShowWarning(const std::string& text) {
  auto* warning = warningText.Get();
  if (!warning) return;
  warning->SetActive(true);
  if (auto* label = warning->GetComponentInChildren<engine::Text>(true)) {
    label->SetText(text);
    label->color = engine::kWhite;
  }
}

void LoadingMapScreen::SetPlayerInMatch(const std::string& text) {
  if (auto* label = ComponentOf<engine::Text>(playerInMatch)) label->SetText(text);
}

}  // namespace game
