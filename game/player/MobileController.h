#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Button;
class VirtualJoystick;
}  // namespace engine

namespace game {

class GameManager;
class InputManager;

// The touch controls on the match canvas: the fixed and the floating stick and the jump button,
// shown on handheld devices while the local player runs in the round.
class MobileController : public engine::Component {
 public:
  void OnEnable() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("gameManager", gameManager)("jumpBtn", jumpBtn)(
        "mobileControllerPanel", mobileControllerPanel)("staticJoystick", staticJoystick)(
        "dynamicJoystick", dynamicJoystick)("noCrownUi", noCrownUi)("inputManager", inputManager);
  }

  // Hides the jump button and both sticks (the local player finished, or the round ended).
  void DeactiveUi();
  // Binds the jump button to the local player's character unless the scene bound it already.
  void FindJumpButton();

  engine::ComponentRef<GameManager> gameManager;
  engine::ComponentRef<engine::Button> jumpBtn;
  engine::ObjectRef mobileControllerPanel;
  engine::ComponentRef<engine::VirtualJoystick> staticJoystick;
  engine::ComponentRef<engine::VirtualJoystick> dynamicJoystick;
  engine::ObjectRef noCrownUi;
  engine::ComponentRef<InputManager> inputManager;

 private:
  static void Show(engine::GameObject* object, bool shown);
  bool LocalPlayerInMatch() const;
  // The finish line tells when the local player's character has left the course.
  void HookFinish();

  bool setUp_ = false;
  bool finishHooked_ = false;
};

}  // namespace game
