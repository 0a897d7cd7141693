#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Button;
class VirtualJoystick;
}  // namespace engine

namespace game {

class InputManager;

// The touch controls on the match canvas: the fixed and the floating stick and the jump button,
// shown on handheld devices while the local player runs in the round. It follows the App's round:
// shown from the intro until the round is over, the movement controls gone once the local
// player's character has left the course.
class MobileController : public engine::Component {
 public:
  void OnEnable() override;
  void OnDestroy() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("jumpBtn", jumpBtn)("mobileControllerPanel", mobileControllerPanel)(
        "staticJoystick", staticJoystick)("dynamicJoystick", dynamicJoystick)(
        "noCrownUi", noCrownUi)("inputManager", inputManager);
  }

  // Hides the jump button and both sticks (the local player finished, or the round ended).
  void DeactiveUi();
  // Binds the jump button to the local player's character unless the scene bound it already.
  void FindJumpButton();

  engine::ComponentRef<engine::Button> jumpBtn;
  engine::ObjectRef mobileControllerPanel;
  engine::ComponentRef<engine::VirtualJoystick> staticJoystick;
  engine::ComponentRef<engine::VirtualJoystick> dynamicJoystick;
  engine::ObjectRef noCrownUi;
  engine::ComponentRef<InputManager> inputManager;

 private:
  static void Show(engine::GameObject* object, bool shown);
  bool LocalPlayerInMatch() const;
  bool RoundShowsControls() const;

  bool setUp_ = false;
  int leftListener_ = 0;
};

}  // namespace game
