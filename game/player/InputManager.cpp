/*
 * Serves movement axes and a running count of jump presses from one place. On a handheld, Update
 * copies the chosen stick into fields that the raw axes return; elsewhere they read the key axes
 * directly. The stick choice is made at the first enable from the stored setting.
 */
#include "game/player/InputManager.h"

#include <typeindex>

#include "engine/core/App.h"
#include "engine/core/Store.h"
#include "engine/input/Input.h"
#include "engine/input/VirtualJoystick.h"

namespace game {

InputManager* InputManager::Instance(const engine::App& app) {
  return static_cast<InputManager*>(app.Singleton(std::type_index(typeid(InputManager))));
}

void InputManager::OnEnable() {
  app().ClaimSingleton(std::type_index(typeid(InputManager)), *this);
  if (selected_) return;
  selected_ = true;
  isMobile = engine::Input::Of(app()).handheld();
  auto& store = app().store();
  // With no stored setting the static stick is used; any stored value other than "Static" picks
  // the dynamic one.
  joyStickStatic = !store.HasKey(kStickSettingKey) || store.GetString(kStickSettingKey) == "Static";
}

void InputManager::Update() {
  // A frame without a fixed tick keeps its press for the next one.
  CountJumpPress();
  if (!isMobile) return;
  engine::VirtualJoystick* stick = joyStickStatic ? staticJoystick.Get() : dynamicJoystick.Get();
  if (!stick) return;
  horizontal_JS = stick->Horizontal();
  vertical_JS = stick->Vertical();
}

float InputManager::Horizontal() const {
  if (isMobile) return horizontal_JS;
  return engine::Input::Of(app()).GetAxisRaw("Horizontal");
}

float InputManager::Vertical() const {
  if (isMobile) return vertical_JS;
  return engine::Input::Of(app()).GetAxisRaw("Vertical");
}

float InputManager::HorizontalSmooth() const {
  return engine::Input::Of(app()).GetAxis("Horizontal");
}

float InputManager::VerticalSmooth() const {
  return engine::Input::Of(app()).GetAxis("Vertical");
}

bool InputManager::Jump() const {
  return engine::Input::Of(app()).GetKeyDown(engine::Key::Space);
}

int64_t InputManager::JumpPresses() {
  // Counts here as well, so a caller that runs before this frame's Update still sees the press.
  CountJumpPress();
  return jumpPresses_;
}

void InputManager::CountJumpPress() {
  int64_t frame = app().time().frameCount();
  // Update and JumpPresses can both get here in one frame while the key still reads as down; the
  // frame number keeps that to one count.
  if (frame == countedFrame_ || !Jump()) return;
  countedFrame_ = frame;
  ++jumpPresses_;
}

}  // namespace game
