#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

// Input written by code: tests and bots queue events for the coming frames. Events queued with
// framesFromNow = 0 are read by the next frame, 1 by the frame after it, and so on.
class ScriptedInput final : public InputSource {
 public:
  void Poll(std::vector<InputEvent>& out) override;

  void Queue(InputEvent event, int framesFromNow = 0);
  void PressKey(Key key, int framesFromNow = 0);
  void ReleaseKey(Key key, int framesFromNow = 0);
  // Down in one frame, up in the next.
  void TapKey(Key key, int framesFromNow = 0);
  void MoveMouse(Vec2 position, int framesFromNow = 0);
  void MouseDown(Vec2 position, int button = 0, int framesFromNow = 0);
  void MouseUp(Vec2 position, int button = 0, int framesFromNow = 0);
  void Scroll(float notches, int framesFromNow = 0);
  void TouchDown(int fingerId, Vec2 position, int framesFromNow = 0);
  void TouchMove(int fingerId, Vec2 position, int framesFromNow = 0);
  void TouchUp(int fingerId, Vec2 position, int framesFromNow = 0);
  void TypeText(std::string text, int framesFromNow = 0);

  // Frames that still hold events.
  size_t pendingFrames() const { return frames_.size(); }
  void Clear() { frames_.clear(); }

 private:
  std::deque<std::vector<InputEvent>> frames_;
};

}  // namespace engine
