/*
 * Keeps a queue of frames, each a list of events, and hands over the front list on each Poll. The
 * helpers build one event and pass it to Queue, which appends it to the list at the requested
 * distance from the front. Since Poll removes the front, distances count from the next Poll, not
 * from a fixed start.
 */
#include "engine/input/ScriptedInput.h"

#include <algorithm>

namespace engine {

namespace {

InputEvent Event(InputEvent::Type type, int pointerId = kMousePointerId, Vec2 position = Vec2(0.0f),
                 int button = 0) {
  InputEvent event;
  event.type = type;
  event.pointerId = pointerId;
  event.position = position;
  event.button = button;
  return event;
}

InputEvent KeyEvent(InputEvent::Type type, Key key) {
  InputEvent event;
  event.type = type;
  event.key = key;
  return event;
}

}  // namespace

void ScriptedInput::Poll(std::vector<InputEvent>& out) {
  if (frames_.empty()) return;
  auto& frame = frames_.front();
  out.insert(out.end(), frame.begin(), frame.end());
  // Empty frames are popped too, which keeps the timing: an event queued at 2 comes out on the
  // third Poll.
  frames_.pop_front();
}

void ScriptedInput::Queue(InputEvent event, int framesFromNow) {
  // Negative offsets count as 0, the next frame to be read.
  size_t index = static_cast<size_t>(std::max(0, framesFromNow));
  // Fills any gap with empty frames: offset 3 on an empty queue creates four lists, the first
  // three without events.
  if (frames_.size() <= index) frames_.resize(index + 1);
  frames_[index].push_back(std::move(event));
}

void ScriptedInput::PressKey(Key key, int framesFromNow) {
  Queue(KeyEvent(InputEvent::Type::KeyDown, key), framesFromNow);
}

void ScriptedInput::ReleaseKey(Key key, int framesFromNow) {
  Queue(KeyEvent(InputEvent::Type::KeyUp, key), framesFromNow);
}

// The offset should be 0 or more: at -1 both events would land in frame 0 instead of in successive
// frames.
void ScriptedInput::TapKey(Key key, int framesFromNow) {
  PressKey(key, framesFromNow);
  ReleaseKey(key, framesFromNow + 1);
}

void ScriptedInput::MoveMouse(Vec2 position, int framesFromNow) {
  Queue(Event(InputEvent::Type::PointerMove, kMousePointerId, position), framesFromNow);
}

void ScriptedInput::MouseDown(Vec2 position, int button, int framesFromNow) {
  Queue(Event(InputEvent::Type::PointerDown, kMousePointerId, position, button), framesFromNow);
}

void ScriptedInput::MouseUp(Vec2 position, int button, int framesFromNow) {
  Queue(Event(InputEvent::Type::PointerUp, kMousePointerId, position, button), framesFromNow);
}

void ScriptedInput::Scroll(float notches, int framesFromNow) {
  InputEvent event = Event(InputEvent::Type::Scroll);
  event.delta = Vec2(0.0f, notches);
  Queue(std::move(event), framesFromNow);
}

// Finger ids start at 0; an id of -1 would make this event identical to a left-out-button mouse
// press.
void ScriptedInput::TouchDown(int fingerId, Vec2 position, int framesFromNow) {
  Queue(Event(InputEvent::Type::PointerDown, fingerId, position), framesFromNow);
}

void ScriptedInput::TouchMove(int fingerId, Vec2 position, int framesFromNow) {
  Queue(Event(InputEvent::Type::PointerMove, fingerId, position), framesFromNow);
}

void ScriptedInput::TouchUp(int fingerId, Vec2 position, int framesFromNow) {
  Queue(Event(InputEvent::Type::PointerUp, fingerId, position), framesFromNow);
}

void ScriptedInput::TypeText(std::string text, int framesFromNow) {
  InputEvent event = Event(InputEvent::Type::Text);
  event.text = std::move(text);
  Queue(std::move(event), framesFromNow);
}

}  // namespace engine
