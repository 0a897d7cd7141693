#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/core/Math.h"
#include "engine/input/InputSource.h"
#include "engine/input/Key.h"

namespace engine {

class App;
class ScriptedInput;

// What kind of device the game runs on. A desktop can be told to play as a handheld through the
// setting "device.kind" ("handheld" or "desktop").
enum class DeviceKind { Desktop, Handheld };

struct Touch {
  enum class Phase { Began, Moved, Stationary, Ended, Canceled };
  int fingerId = 0;
  Vec2 position{0.0f};
  Vec2 deltaPosition{0.0f};
  Phase phase = Phase::Began;
};

// One App's input: read from its sources at the start of every frame, so everything in the frame
// sees the same keys, pointers and axes. Reached through the App (Input::Of(app)), never globally.
class Input final : public AppService {
 public:
  static constexpr const char* kDeviceKindSetting = "device.kind";

  explicit Input(App& app) : app_(app) {}

  // The App's Input, added on first use.
  static Input& Of(App& app);

  void AddSource(std::shared_ptr<InputSource> source);
  void RemoveSource(const InputSource* source);
  // The scripted source, added on first use (tests and bots).
  ScriptedInput& Scripted();

  void OnFrameStart() override;

  // Keys: down and up are true for the one frame in which the change happened.
  bool GetKey(Key key) const { return held_[Index(key)]; }
  bool GetKeyDown(Key key) const { return down_[Index(key)]; }
  bool GetKeyUp(Key key) const { return up_[Index(key)]; }
  bool anyKey() const;
  bool anyKeyDown() const;
  bool GetMouseButton(int button) const { return GetKey(MouseKey(button)); }
  bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseKey(button)); }
  bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseKey(button)); }

  // "Horizontal", "Vertical" (smoothed), "Mouse X", "Mouse Y", "Mouse ScrollWheel". An unknown name
  // logs an error and reads 0.
  float GetAxis(std::string_view name) const;
  // Without smoothing: -1, 0 or 1 for the key axes.
  float GetAxisRaw(std::string_view name) const;
  // A value that code (a bot, a virtual stick) holds on an axis until cleared; it replaces what
  // the keys say.
  void SetAxisOverride(std::string_view name, std::optional<float> value);

  Vec2 mousePosition() const { return mousePosition_; }
  Vec2 mouseDelta() const { return mouseDelta_; }
  Vec2 mouseScrollDelta() const { return scrollDelta_; }
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // Characters typed this frame.
  const std::string& inputString() const { return inputString_; }
  // Every event of this frame in order; the UI routes pointers from these.
  const std::vector<InputEvent>& events() const { return events_; }

  DeviceKind deviceKind() const;
  bool handheld() const { return deviceKind() == DeviceKind::Handheld; }

  bool cursorLocked() const { return cursorLocked_; }
  void SetCursorLocked(bool locked) { cursorLocked_ = locked; }

  // The device's battery charge, 0..1, or none when the device does not tell (on mains, or a
  // desktop without a battery). The window layer keeps it current.
  std::optional<float> batteryLevel() const { return batteryLevel_; }
  void SetBatteryLevel(std::optional<float> level) { batteryLevel_ = level; }

  // Lets go of every key and pointer (the window lost focus).
  void ReleaseAll();

  // Smoothing of the key axes, per second.
  float sensitivity = 3.0f;
  float gravity = 3.0f;
  // Scale of mouse motion (pixels) and wheel notches into axis values.
  float mouseSensitivity = 0.1f;

 private:
  static size_t Index(Key key) { return static_cast<size_t>(key); }
  static Key MouseKey(int button);
  void BeginFrame();
  void Apply(const InputEvent& event);
  void ApplyPointer(const InputEvent& event);
  void SetKey(Key key, bool held);
  void UpdateAxes(float dt);
  float RawKeyAxis(Key positive, Key positiveAlt, Key negative, Key negativeAlt) const;
  static float Smooth(float current, float target, float sensitivity, float gravity, float dt);

  App& app_;
  std::vector<std::shared_ptr<InputSource>> sources_;
  ScriptedInput* scripted_ = nullptr;
  static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
  std::array<bool, kKeys> held_{};
  std::array<bool, kKeys> down_{};
  std::array<bool, kKeys> up_{};
  Vec2 mousePosition_{0.0f};
  Vec2 mouseDelta_{0.0f};
  Vec2 scrollDelta_{0.0f};
  bool mouseSeen_ = false;
  std::vector<Touch> touches_;
  std::string inputString_;
  std::vector<InputEvent> events_;
  float horizontal_ = 0.0f;
  float vertical_ = 0.0f;
  std::map<std::string, float, std::less<>> overrides_;
  bool cursorLocked_ = false;
  std::optional<float> batteryLevel_;
};

}  // namespace engine
