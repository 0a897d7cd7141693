#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class App;
class VirtualJoystick;
}  // namespace engine

namespace game {

// The one place that reads movement input: the on-screen sticks on a handheld, the keyboard (and
// whatever else feeds the key axes) elsewhere. One per match scene; the first one enabled is the
// App's instance, later ones leave it in place.
class InputManager : public engine::Component {
 public:
  static constexpr const char* kStickSettingKey = "ControlStickSettings";

  // The App's instance; null before one was enabled.
  static InputManager* Instance(const engine::App& app);

  void OnEnable() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("staticJoystick", staticJoystick)("dynamicJoystick", dynamicJoystick);
  }

  float Horizontal() const;
  float Vertical() const;
  float HorizontalSmooth() const;
  float VerticalSmooth() const;
  // The jump key is down this frame.
  bool Jump() const;
  // Presses of the jump key so far, each counted once in the frame it happened, whether or not
  // that frame ran a fixed tick. A character acts on the count at its next tick and remembers it,
  // so a press is neither lost between ticks nor taken twice by two ticks of one frame.
  int64_t JumpPresses();

  engine::ComponentRef<engine::VirtualJoystick> staticJoystick;
  engine::ComponentRef<engine::VirtualJoystick> dynamicJoystick;
  bool isMobile = false;
  float horizontal_JS = 0.0f;
  float vertical_JS = 0.0f;
  bool joyStickStatic = true;

 private:
  void CountJumpPress();

  bool selected_ = false;
  int64_t jumpPresses_ = 0;
  int64_t countedFrame_ = -1;
};

}  // namespace game
