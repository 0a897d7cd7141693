#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Key.h"

namespace engine {

// The pointer id of the mouse; touches use their finger ids (0 and up).
inline constexpr int kMousePointerId = -1;

// One raw happening, as a window or a script reports it. Positions are screen pixels with the
// origin at the top-left corner and y growing downwards (as windows report them).
struct InputEvent {
  enum class Type {
    KeyDown,
    KeyUp,
    PointerDown,    // a mouse button (button) or a finger (pointerId) went down at position
    PointerMove,    // the mouse or a finger moved to position
    PointerUp,      // released at position
    PointerCancel,  // a finger lost by the system
    Scroll,         // wheel delta in notches (y up positive)
    Text,           // typed characters (UTF-8)
  };
  Type type = Type::KeyDown;
  Key key = Key::None;
  int pointerId = kMousePointerId;
  int button = 0;
  Vec2 position{0.0f};
  Vec2 delta{0.0f};
  std::string text;
};

// Where an App's Input reads raw events once per frame: the window in a windowed program, a
// ScriptedInput in tests and for bots.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Appends the events that happened since the last call, in order.
  virtual void Poll(std::vector<InputEvent>& out) = 0;
};

}  // namespace engine
