#pragma once

#include <string_view>

#include "engine/core/Math.h"
#include "engine/input/Key.h"

namespace engine {

class App;
class GameObject;

// What a pointer (the mouse or a finger) is doing, handed to the element that receives it.
// Positions are screen pixels, y down.
struct PointerEventData {
  int pointerId = -1;
  int button = 0;
  Vec2 position{0.0f};
  Vec2 delta{0.0f};  // movement since the last event of this pointer, screen pixels (y down)
  Vec2 pressPosition{0.0f};
  Vec2 scrollDelta{0.0f};
  GameObject* hit = nullptr;           // the element under the pointer
  GameObject* pointerPress = nullptr;  // the element that took the press
  bool dragging = false;
  // The movement with y up, as canvas positions count (for dragging elements by it).
  Vec2 deltaUp() const { return {delta.x, -delta.y}; }
};

// The events an element takes part in. A component that implements UiEventHandler receives the
// kinds it names in HandledEvents(); an event goes to the first object, from the one under the
// pointer upwards, that has a handler for it.
class UiEventHandler {
 public:
  enum Kind : unsigned {
    kPointerEnter = 1u << 0,
    kPointerExit = 1u << 1,
    kPointerDown = 1u << 2,
    kPointerUp = 1u << 3,
    kPointerClick = 1u << 4,
    kBeginDrag = 1u << 5,
    kDrag = 1u << 6,
    kEndDrag = 1u << 7,
    kScroll = 1u << 8,
    kSelect = 1u << 9,
    kDeselect = 1u << 10,
    kSubmit = 1u << 11,
    kTextInput = 1u << 12,
    kKeyDown = 1u << 13,
  };

  virtual ~UiEventHandler() = default;
  virtual unsigned HandledEvents() const = 0;

  virtual void OnPointerEnter(PointerEventData&) {}
  virtual void OnPointerExit(PointerEventData&) {}
  virtual void OnPointerDown(PointerEventData&) {}
  virtual void OnPointerUp(PointerEventData&) {}
  virtual void OnPointerClick(PointerEventData&) {}
  virtual void OnBeginDrag(PointerEventData&) {}
  virtual void OnDrag(PointerEventData&) {}
  virtual void OnEndDrag(PointerEventData&) {}
  virtual void OnScroll(PointerEventData&) {}
  virtual void OnSelect() {}
  virtual void OnDeselect() {}
  virtual void OnSubmit() {}
  virtual void OnTextInput(std::string_view) {}
  virtual void OnKeyDown(Key) {}
  // Selectable elements take keyboard focus when pressed or reached with Tab.
  virtual bool selectable() const { return false; }
  // Controls that follow a pointer at once (sticks, sliders) drag without the movement threshold
  // that keeps a tap from turning into a drag.
  virtual bool useDragThreshold() const { return true; }
};

}  // namespace engine
