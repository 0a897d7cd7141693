#pragma once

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
  bool Jump() const;

  engine::ComponentRef<engine::VirtualJoystick> staticJoystick;
  engine::ComponentRef<engine::VirtualJoystick> dynamicJoystick;
  bool isMobile = false;
  float horizontal_JS = 0.0f;
  float vertical_JS = 0.0f;
  bool joyStickStatic = true;

 private:
  bool selected_ = false;
};

}  // namespace game
