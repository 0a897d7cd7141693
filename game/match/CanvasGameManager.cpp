/*
 * Runs the match HUD: it toggles the exit menu, writes labels, keeps a state for each of three
 * banners and tells how long a countdown tick lasts. Start hides the battery display and the menu,
 * and Update watches for Escape. PlayBanner only records the state that BannerState later returns.
 */
#include "game/match/CanvasGameManager.h"

#include "engine/anim/ClipPlayer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Text.h"
#include "game/match/RefComponent.h"

namespace game {

void CanvasGameManager::Start() {
  // This build reads no battery level from the device: the battery display stays hidden.
  if (auto* battery = batteryLevel.Get()) {
    // The parent is hidden where there is one, so that whatever else it holds goes too.
    if (auto* parent = battery->parent()) {
      parent->SetActive(false);
    } else {
      battery->SetActive(false);
    }
  }
  if (auto* menu = exitGameUi.Get()) menu->SetActive(false);
}

void CanvasGameManager::Update() {
  // Read only when the App has input; the HUD does not add the service itself mid-frame.
  auto* input = app().Service<engine::Input>();
  if (input && input->GetKeyDown(engine::Key::Escape)) ToggleMenu();
}

void CanvasGameManager::ToggleMenu() {
  engine::GameObject* menu = exitGameUi.Get();
  if (!menu) return;
  menu->SetActive(!menu->activeSelf());
}

engine::Text* CanvasGameManager::Label(const engine::ObjectRef& ref) const {
  return ComponentOf<engine::Text>(ref);
}

engine::Text* CanvasGameManager::CounterLabel() const {
  engine::GameObject* counter = qualifiedCount_Text.Get();
  // The label sits on the counter's first child, not on the counter itself.
  if (!counter || counter->children().empty()) return nullptr;
  return counter->children().front()->GetComponent<engine::Text>();
}

void CanvasGameManager::SetText(const engine::ObjectRef& ref, const std::string& text) const {
  if (auto* label = Label(ref)) label->SetText(text);
}

void CanvasGameManager::PlayBanner(const engine::ObjectRef& banner, const std::string& state) {
  engine::GameObject* object = banner.Get();
  if (object == qualifiedUi.Get()) qualifiedState_ = state;
  if (object == eliminatedUi.Get()) eliminatedState_ = state;
  if (object == roundOverUi.Get()) roundOverState_ = state;
}

std::string CanvasGameManager::BannerState(const engine::ObjectRef& banner) const {
  engine::GameObject* object = banner.Get();
  // Null is ruled out first: an unset banner would otherwise match an unset field and return its
  // state.
  if (object && object == qualifiedUi.Get()) return qualifiedState_;
  if (object && object == eliminatedUi.Get()) return eliminatedState_;
  if (object && object == roundOverUi.Get()) return roundOverState_;
  return {};
}

// The tick's own clip decides; without a player, a clip name or a positive length,
// countDownTickLength stands in.
float CanvasGameManager::CountDownClipLength() const {
  engine::GameObject* tick = countDownTick.Get();
  auto* clips = tick ? tick->GetComponent<engine::ClipPlayer>() : nullptr;
  if (clips && !clips->clip.empty()) {
    float length = clips->ClipLength(clips->clip);
    if (length > 0.0f) return length;
  }
  return countDownTickLength;
}

void CanvasGameManager::Refresh() {
  if (auto* tick = countDownTick.Get()) tick->SetActive(false);
}

}  // namespace game
