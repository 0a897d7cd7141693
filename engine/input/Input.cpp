/*
 * Turns events from any number of sources into the key, pointer, touch, text and axis state that
 * game code queries. Each frame start clears the one-frame values, polls the sources in the order
 * they were added, applies their events in sequence and then smooths the key axes. Queries read
 * that state until the next frame start, and axis overrides take precedence over it.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/input/ScriptedInput.h"

namespace engine {

// The first call creates the service and later calls return the same one, so each App has a single
// Input.
Input& Input::Of(App& app) {
  if (auto* input = app.Service<Input>()) return *input;
  return app.AddService(std::make_unique<Input>(app));
}

void Input::AddSource(std::shared_ptr<InputSource> source) {
  if (source) sources_.push_back(std::move(source));
}

void Input::RemoveSource(const InputSource* source) {
  // scripted_ does not own its source. It is reset before the erase, so the next Scripted() call
  // makes a new source instead of returning a dangling one.
  if (source == scripted_) scripted_ = nullptr;
  std::erase_if(sources_, [source](const auto& s) { return s.get() == source; });
}

ScriptedInput& Input::Scripted() {
  if (!scripted_) {
    auto source = std::make_shared<ScriptedInput>();
    scripted_ = source.get();
    sources_.push_back(std::move(source));
  }
  return *scripted_;
}

Key Input::MouseKey(int button) {
  switch (button) {
    case 0:
      return Key::Mouse0;
    case 1:
      return Key::Mouse1;
    case 2:
      return Key::Mouse2;
    default:
      return Key::None;
  }
}

// held_ is left alone on purpose: a key stays held across frames until its release arrives.
void Input::BeginFrame() {
  down_.fill(false);
  up_.fill(false);
  mouseDelta_ = Vec2(0.0f);
  scrollDelta_ = Vec2(0.0f);
  inputString_.clear();
  events_.clear();
  // Ended touches were reported for one frame; the rest stand still until they move.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == Touch::Phase::Ended || t.phase == Touch::Phase::Canceled;
  });
  for (auto& touch : touches_) {
    touch.phase = Touch::Phase::Stationary;
    touch.deltaPosition = Vec2(0.0f);
  }
}

void Input::OnFrameStart() {
  BeginFrame();
  for (auto& source : sources_) source->Poll(events_);
  for (const auto& event : events_) Apply(event);
  // Mouse buttons without a key of their own are recorded under Key::None. Clearing that slot
  // keeps anyKey() from reporting them as held.
  held_[Index(Key::None)] = false;
  // Runs after the events, so a key pressed in this frame already moves its axis.
  UpdateAxes(app_.time().deltaTime());
}

void Input::Apply(const InputEvent& event) {
  using Type = InputEvent::Type;
  switch (event.type) {
    case Type::KeyDown:
      SetKey(event.key, true);
      break;
    case Type::KeyUp:
      SetKey(event.key, false);
      break;
    case Type::Scroll:
      scrollDelta_ += event.delta;
      break;
    case Type::Text:
      inputString_ += event.text;
      break;
    default:
      ApplyPointer(event);
      break;
  }
}

// Down and up are set only on a change, so a repeated KeyDown for a held key does not count as a
// new press. A press and release within one frame sets both flags and leaves the key not held.
void Input::SetKey(Key key, bool held) {
  size_t i = Index(key);
  if (held && !held_[i]) down_[i] = true;
  if (!held && held_[i]) up_[i] = true;
  held_[i] = held;
}

void Input::ApplyPointer(const InputEvent& event) {
  using Type = InputEvent::Type;
  if (event.pointerId == kMousePointerId) {
    // A locked pointer stays put on the screen: its motion is what the window reports.
    bool relative = cursorLocked_ && event.type == InputEvent::Type::PointerMove &&
                    (event.delta.x != 0.0f || event.delta.y != 0.0f);
    if (relative) {
      mouseDelta_ += event.delta;
    } else if (mouseSeen_) {
      // Skipped for the first mouse event, which has no earlier position to compare with and would
      // otherwise show up as a jump.
      mouseDelta_ += event.position - mousePosition_;
    }
    mouseSeen_ = true;
    mousePosition_ = event.position;
    Key button = MouseKey(event.button);
    if (event.type == Type::PointerDown) {
      SetKey(button, true);
    } else if (event.type == Type::PointerUp || event.type == Type::PointerCancel) {
      SetKey(button, false);
    }
    return;
  }
  auto it = std::find_if(touches_.begin(), touches_.end(),
                         [&](const Touch& t) { return t.fingerId == event.pointerId; });
  if (event.type == Type::PointerDown) {
    if (it == touches_.end()) {
      touches_.push_back({.fingerId = event.pointerId, .position = event.position});
    } else {
      // The finger is still listed, for instance because it was lifted earlier in this frame, so
      // its entry starts again instead of being doubled.
      it->phase = Touch::Phase::Began;
      it->position = event.position;
    }
    return;
  }
  if (it == touches_.end()) return;  // a move or release of a finger we never saw go down
  // Sums all moves of one frame: going from 10 to 14 and then to 20 gives 4 + 6 = 10.
  it->deltaPosition += event.position - it->position;
  it->position = event.position;
  if (event.type == Type::PointerMove) {
    // A touch that starts and moves in the same frame still reads as Began, so its start is not
    // hidden; the motion shows in deltaPosition.
    if (it->phase != Touch::Phase::Began) it->phase = Touch::Phase::Moved;
  } else {
    it->phase = event.type == Type::PointerUp ? Touch::Phase::Ended : Touch::Phase::Canceled;
  }
}

bool Input::anyKey() const {
  return std::any_of(held_.begin(), held_.end(), [](bool b) { return b; });
}

bool Input::anyKeyDown() const {
  return std::any_of(down_.begin(), down_.end(), [](bool b) { return b; });
}

// Two keys for the same direction count once, and opposite directions held together cancel to 0.
float Input::RawKeyAxis(Key positive, Key positiveAlt, Key negative, Key negativeAlt) const {
  float value = 0.0f;
  if (GetKey(positive) || GetKey(positiveAlt)) value += 1.0f;
  if (GetKey(negative) || GetKey(negativeAlt)) value -= 1.0f;
  return value;
}

// Moves an axis towards its target by at most rate * dt and lands on it exactly. With sensitivity
// 3 and dt 0.1, a held key takes it from 0 through about 0.3, 0.6 and 0.9 to 1. Gravity is the
// rate used when no direction is held.
float Input::Smooth(float current, float target, float sensitivity, float gravity, float dt) {
  if (target == 0.0f) {
    float step = gravity * dt;
    // Snaps to 0 within one step, so the value cannot swing past the centre: with a step of 0.3,
    // -0.5 becomes -0.2 and then 0.
    return std::abs(current) <= step ? 0.0f : current - std::copysign(step, current);
  }
  // Turning to the other side starts from the centre at once rather than crawling back.
  if (current != 0.0f && std::signbit(current) != std::signbit(target)) current = 0.0f;
  float step = sensitivity * dt;
  if (std::abs(target - current) <= step) return target;
  return current + std::copysign(step, target - current);
}

// Also runs while an override is set, so removing the override brings back the current keyboard
// value, not an old one.
void Input::UpdateAxes(float dt) {
  float h = RawKeyAxis(Key::RightArrow, Key::D, Key::LeftArrow, Key::A);
  float v = RawKeyAxis(Key::UpArrow, Key::W, Key::DownArrow, Key::S);
  horizontal_ = Smooth(horizontal_, h, sensitivity, gravity, dt);
  vertical_ = Smooth(vertical_, v, sensitivity, gravity, dt);
}

// An override lasts until it is cleared with an empty optional, and clearing one that does not
// exist does nothing. The clamp holds for every axis name, the mouse axes included.
void Input::SetAxisOverride(std::string_view name, std::optional<float> value) {
  if (value) {
    overrides_[std::string(name)] = std::clamp(*value, -1.0f, 1.0f);
  } else if (auto it = overrides_.find(name); it != overrides_.end()) {
    overrides_.erase(it);
  }
}

float Input::GetAxis(std::string_view name) const {
  if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
  if (name == "Horizontal") return horizontal_;
  if (name == "Vertical") return vertical_;
  // Only the two keyboard axes are smoothed; other names read the same here as in GetAxisRaw().
  return GetAxisRaw(name);
}

float Input::GetAxisRaw(std::string_view name) const {
  // Checked before the names, so an overridden axis works even if its name is not known below.
  if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
  if (name == "Horizontal") return RawKeyAxis(Key::RightArrow, Key::D, Key::LeftArrow, Key::A);
  if (name == "Vertical") return RawKeyAxis(Key::UpArrow, Key::W, Key::DownArrow, Key::S);
  // Screen y grows downwards; the axis grows upwards.
  if (name == "Mouse X") return mouseDelta_.x * mouseSensitivity;
  if (name == "Mouse Y") return -mouseDelta_.y * mouseSensitivity;
  if (name == "Mouse ScrollWheel") return scrollDelta_.y * mouseSensitivity;
  app_.log().Error("Input axis \"" + std::string(name) + "\" is not set up");
  return 0.0f;
}

DeviceKind Input::deviceKind() const {
  auto kind = app_.settings().GetString(kDeviceKindSetting, "desktop");
  // Any value other than "handheld" counts as desktop.
  return kind == "handheld" ? DeviceKind::Handheld : DeviceKind::Desktop;
}

// Ends all input at once. The up flags and cancelled touches last until the next BeginFrame(), and
// the axes drop to 0 without easing. A key that is still pressed counts again only after a new
// KeyDown event.
void Input::ReleaseAll() {
  for (size_t i = 0; i < kKeys; ++i) {
    if (held_[i]) up_[i] = true;
    held_[i] = false;
  }
  for (auto& touch : touches_) touch.phase = Touch::Phase::Canceled;
  horizontal_ = vertical_ = 0.0f;
}

}  // namespace engine
