/*
 * Turns SDL events into the engine's input events and queues them until the engine's input asks
 * for them. Push runs an event through Translate and keeps the result, if there is one; Poll moves
 * the queue out in arrival order and empties it. Translate and the mappings it uses are static and
 * hold no state, so they work without an instance. Pointer positions leave here in pixels, whether
 * SDL gave them as window points (mouse) or as fractions of the window (finger).
 */
#include "engine/platform/SdlInputSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

// Maps three runs of codes by their offset from the first one, so Key must list letters, digits
// and F1 to F12 each as an unbroken run in SDL's order: SDLK_c is SDLK_a + 2 and becomes Key::A +
// 2.
std::optional<Key> LetterOrDigit(SDL_Keycode code) {
  if (code >= SDLK_a && code <= SDLK_z) {
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
  }
  if (code >= SDLK_0 && code <= SDLK_9) {
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (code - SDLK_0));
  }
  if (code >= SDLK_F1 && code <= SDLK_F12) {
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
  }
  return std::nullopt;
}

InputEvent PointerEvent(InputEvent::Type type, int pointerId, Vec2 position) {
  InputEvent e;
  e.type = type;
  e.pointerId = pointerId;
  e.position = position;
  return e;
}

std::optional<InputEvent> MouseButton(const SDL_MouseButtonEvent& b, float pixelScale) {
  if (b.which == SDL_TOUCH_MOUSEID) return std::nullopt;  // the finger events report it
  int button = SdlInputSource::ButtonFromSdl(b.button);
  // Other buttons, such as the side ones, give no event at all.
  if (button < 0) return std::nullopt;
  auto type =
      b.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
  // SDL reports the mouse in window points: a click at (100, 50) with a pixelScale of 2 becomes
  // (200, 100).
  InputEvent e = PointerEvent(type, kMousePointerId, Vec2(b.x, b.y) * pixelScale);
  e.button = button;
  return e;
}

std::optional<InputEvent> Finger(const SDL_TouchFingerEvent& f, Vec2 windowSize) {
  // Stays a move for SDL_FINGERMOTION, the one other type that Translate sends here.
  InputEvent::Type type = InputEvent::Type::PointerMove;
  if (f.type == SDL_FINGERDOWN) type = InputEvent::Type::PointerDown;
  if (f.type == SDL_FINGERUP) type = InputEvent::Type::PointerUp;
  // Finger ids are 64-bit and unbounded; the engine numbers touches from 0.
  int id = static_cast<int>(f.fingerId & 0x7fffffff);
  // Finger positions are fractions of the window: x = 0.5 in a window 1280 pixels wide becomes
  // 640. They are scaled by the size in pixels, so pixelScale must not be applied again.
  InputEvent e = PointerEvent(type, id, Vec2(f.x, f.y) * windowSize);
  e.delta = Vec2(f.dx, f.dy) * windowSize;
  return e;
}

}  // namespace

Key SdlInputSource::KeyFromSdl(SDL_Keycode code) {
  // The runs of letters, digits and function keys are tried first; the switch names the keys that
  // follow no such order.
  if (auto k = LetterOrDigit(code)) return *k;
  switch (code) {
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_LEFT:
      return Key::LeftArrow;
    case SDLK_RIGHT:
      return Key::RightArrow;
    case SDLK_UP:
      return Key::UpArrow;
    case SDLK_DOWN:
      return Key::DownArrow;
    case SDLK_LSHIFT:
      return Key::LeftShift;
    case SDLK_RSHIFT:
      return Key::RightShift;
    case SDLK_LCTRL:
      return Key::LeftControl;
    case SDLK_RCTRL:
      return Key::RightControl;
    case SDLK_LALT:
      return Key::LeftAlt;
    case SDLK_RALT:
      return Key::RightAlt;
    default:
      return Key::None;
  }
}

Key SdlInputSource::KeyFromControllerButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return Key::Space;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
      return Key::Escape;
    case SDL_CONTROLLER_BUTTON_START:
      return Key::Return;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return Key::UpArrow;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return Key::DownArrow;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return Key::LeftArrow;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return Key::RightArrow;
    default:
      return Key::None;
  }
}

float SdlInputSource::StickValue(Sint16 raw, bool flipY) {
  constexpr float kDeadZone = 0.2f;
  // A Sint16 reaches down to -32768, which divides to slightly less than -1, hence the lower
  // limit.
  float v = std::max(-1.0f, static_cast<float>(raw) / 32767.0f);
  // SDL's stick y grows downwards, so the sign is turned to make up positive.
  if (flipY) v = -v;
  // The dead zone is measured on the magnitude and copysign puts the sign back: raw -19660 is
  // about -0.6, which becomes -(0.6 - 0.2) / 0.8 = -0.5.
  float magnitude = std::abs(v);
  // An exact 0, because Window compares with 0 to tell a stick at rest.
  if (magnitude < kDeadZone) return 0.0f;
  // Rescaled so the axis starts from 0 at the dead zone's edge instead of jumping to 0.2.
  return std::copysign((magnitude - kDeadZone) / (1.0f - kDeadZone), v);
}

int SdlInputSource::ButtonFromSdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

std::optional<InputEvent> SdlInputSource::Translate(const SDL_Event& event, Vec2 windowSize,
                                                    float pixelScale) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A held key repeats in SDL; dropping the repeats leaves one KeyDown for each press.
      if (event.key.repeat) return std::nullopt;
      Key key = KeyFromSdl(event.key.keysym.sym);
      if (key == Key::None) return std::nullopt;
      InputEvent e;
      e.type = event.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
      e.key = key;
      return e;
    }
    // Controller buttons leave as plain key events, with nothing in them that tells them from the
    // keyboard.
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Key key = KeyFromControllerButton(event.cbutton.button);
      if (key == Key::None) return std::nullopt;
      InputEvent e;
      e.type = event.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::Type::KeyDown
                                                      : InputEvent::Type::KeyUp;
      e.key = key;
      return e;
    }
    // Typed text comes apart from the key events, with layout and shift already applied, so one
    // press can give both a KeyDown and a Text event.
    case SDL_TEXTINPUT: {
      InputEvent e;
      e.type = InputEvent::Type::Text;
      e.text = event.text.text;
      return e;
    }
    case SDL_MOUSEMOTION: {
      // SDL also makes mouse events out of touches; without this test a finger drag would be
      // reported twice.
      if (event.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      InputEvent e = PointerEvent(InputEvent::Type::PointerMove, kMousePointerId,
                                  Vec2(event.motion.x, event.motion.y) * pixelScale);
      e.delta = Vec2(event.motion.xrel, event.motion.yrel) * pixelScale;
      return e;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return MouseButton(event.button, pixelScale);
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      // A flipped wheel reports its values the other way round. The sign undoes that: a flipped y
      // of -1 comes out as +1.
      float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      InputEvent e;
      e.type = InputEvent::Type::Scroll;
      // Wheel values are scroll steps, not a distance on the screen, so pixelScale plays no part.
      e.delta = Vec2(event.wheel.x, event.wheel.y) * sign;
      return e;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      return Finger(event.tfinger, windowSize);
    default:
      return std::nullopt;
  }
}

void SdlInputSource::Push(const SDL_Event& event, Vec2 windowSize, float pixelScale) {
  if (auto e = Translate(event, windowSize, pixelScale)) pending_.push_back(std::move(*e));
}

// Appends to `out` without clearing it, so events from other sources stay in place. The queue must
// be cleared afterwards, or the moved-from events would be handed out again at the next call.
void SdlInputSource::Poll(std::vector<InputEvent>& out) {
  for (auto& e : pending_) out.push_back(std::move(e));
  pending_.clear();
}

}  // namespace engine
