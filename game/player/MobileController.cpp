/*
 * Decides which touch controls are visible and hands the on-screen sticks to the input manager.
 * The first enable does the wiring and listens for players leaving the course; after that Update
 * sets the panel every frame from the device, the local player's part in the round and its phase.
 * Hiding the stick and jump button is shared by the leave listener and by spectating.
 */
#include "game/player/MobileController.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/VirtualJoystick.h"
#include "engine/ui/Button.h"
#include "game/player/InputManager.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerMovement.h"
#include "game/round/Participant.h"
#include "game/round/Round.h"

namespace game {

void MobileController::Show(engine::GameObject* object, bool shown) {
  // Skips null objects and unchanged states, so the calls made each frame touch an object only
  // when its state flips.
  if (object && object->activeSelf() != shown) object->SetActive(shown);
}

void MobileController::OnEnable() {
  if (setUp_) return;
  setUp_ = true;
  engine::Ref<MobileController> self = RefTo<MobileController>();
  // The listener holds a reference rather than `this`, and the nickname test ignores other players
  // leaving.
  leftListener_ = Round::Of(app()).leftCourse.AddListener([self](Participant& participant) {
    MobileController* controller = self.Get();
    if (controller && participant.Nickname() == LocalNickname(controller->app())) {
      controller->DeactiveUi();
    }
  });
  InputManager* input = inputManager.Get();
  // An assigned manager wins, then the App's instance; the search covers one that has not been
  // enabled yet.
  if (!input) input = InputManager::Instance(app());
  if (!input) input = app().FindObjectOfType<InputManager>();
  if (!input) return;
  inputManager.Set(&input->gameObject());
  // Replaces whatever sticks the manager had, so it reads the same ones shown or hidden below.
  input->staticJoystick = staticJoystick;
  input->dynamicJoystick = dynamicJoystick;
  Show(staticJoystick.ObjectRef::Get(), input->joyStickStatic);
  Show(dynamicJoystick.ObjectRef::Get(), !input->joyStickStatic);
}

void MobileController::OnDestroy() {
  // Without the setup there is no registration, and leftListener_ names nothing to remove.
  if (setUp_) Round::Of(app()).leftCourse.RemoveListener(leftListener_);
}

bool MobileController::LocalPlayerInMatch() const {
  return Round::Of(app()).Entered(LocalNickname(app()));
}

bool MobileController::RoundShowsControls() const {
  const Round& round = Round::Of(app());
  if (!round.active()) return true;  // a course played outside a match
  // IntroFlight is included and RoundOver is not, so the controls go as soon as the round is over.
  return round.phase() >= RoundPhase::IntroFlight && round.phase() < RoundPhase::RoundOver;
}

void MobileController::Update() {
  engine::GameObject* panel = mobileControllerPanel.Get();
  if (!panel) return;
  if (!engine::Input::Of(app()).handheld()) {
    Show(panel, false);
    return;
  }
  if (LocalPlayerInMatch()) {
    Show(panel, RoundShowsControls());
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
  // Leaves a button that already has a listener alone, so repeated calls never make one click
  // request two jumps.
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
