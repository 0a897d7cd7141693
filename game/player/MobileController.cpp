#include "game/player/MobileController.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/VirtualJoystick.h"
#include "engine/ui/Button.h"
#include "game/match/FinishManager.h"
#include "game/match/GameManager.h"
#include "game/match/RunTimeManager.h"
#include "game/player/InputManager.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerMovement.h"

namespace game {

void MobileController::Show(engine::GameObject* object, bool shown) {
  if (object && object->activeSelf() != shown) object->SetActive(shown);
}

void MobileController::OnEnable() {
  if (setUp_) return;
  setUp_ = true;
  if (!gameManager) {
    if (auto* manager = app().FindObjectOfType<GameManager>())
      gameManager.Set(&manager->gameObject());
  }
  InputManager* input = inputManager.Get();
  if (!input) input = InputManager::Instance(app());
  if (!input) input = app().FindObjectOfType<InputManager>();
  if (!input) return;
  inputManager.Set(&input->gameObject());
  input->staticJoystick = staticJoystick;
  input->dynamicJoystick = dynamicJoystick;
  Show(staticJoystick.ObjectRef::Get(), input->joyStickStatic);
  Show(dynamicJoystick.ObjectRef::Get(), !input->joyStickStatic);
}

bool MobileController::LocalPlayerInMatch() const {
  RunTimeManager* match = RunTimeManager::Instance();
  if (!match) return true;  // a course played outside a match
  const auto& names = match->currentNames;
  return std::find(names.begin(), names.end(), LocalNickname(app())) != names.end();
}

void MobileController::HookFinish() {
  if (finishHooked_) return;
  auto* finish = app().FindObjectOfType<FinishManager>();
  if (!finish) return;
  finishHooked_ = true;
  engine::Ref<MobileController> self = RefTo<MobileController>();
  finish->localCharacterLeft.AddListener([self] {
    if (MobileController* controller = self.Get()) controller->DeactiveUi();
  });
}

void MobileController::Update() {
  HookFinish();
  engine::GameObject* panel = mobileControllerPanel.Get();
  if (!panel) return;
  if (!engine::Input::Of(app()).handheld()) {
    Show(panel, false);
    return;
  }
  if (LocalPlayerInMatch()) {
    GameManager* manager = gameManager.Get();
    Show(panel, manager ? manager->start : true);
    return;
  }
  // Spectating: the panel stays for its other controls, the movement controls go.
  Show(panel, true);
  DeactiveUi();
}

void MobileController::DeactiveUi() {
  if (engine::Button* button = jumpBtn.Get()) Show(&button->gameObject(), false);
  Show(staticJoystick.ObjectRef::Get(), false);
  Show(dynamicJoystick.ObjectRef::Get(), false);
}

void MobileController::FindJumpButton() {
  engine::Button* button = jumpBtn.Get();
  if (!button || !button->onClick.Empty()) return;
  PlayerMovement* character = FindLocalCharacter(app());
  if (!character) return;
  button->onClick.RemoveAllListeners();
  engine::Ref<PlayerMovement> target = character->RefTo<PlayerMovement>();
  button->onClick.AddListener([target] {
    if (PlayerMovement* movement = target.Get()) movement->RequestJump();
  });
}

}  // namespace game
