#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "engine/input/InputSource.h"

namespace engine {

// The window's events as the engine's input sees them. The window pushes every SDL event it
// polls; the App's Input takes the translated ones at the start of its frame.
class SdlInputSource final : public InputSource {
 public:
  // The engine key for an SDL key code; Key::None for keys the game does not know.
  static Key KeyFromSdl(SDL_Keycode code);
  // Controller buttons as the keys they stand for: A jumps (Space), B and Back go back (Escape),
  // Start confirms (Return), the pad moves like the arrow keys. Key::None for the others.
  static Key KeyFromControllerButton(Uint8 button);
  // A stick's raw value as an axis in [-1, 1], 0 inside the dead zone; y is flipped so up is +1
  // (flipY) as the "Vertical" axis reads.
  static float StickValue(Sint16 raw, bool flipY = false);
  // Mouse buttons: left 0, right 1, middle 2 (as game code numbers them); -1 for others.
  static int ButtonFromSdl(Uint8 button);
  // The input event for one SDL event, or none when it is not input. windowSize (pixels) turns
  // the normalised finger positions into window positions; pixelScale turns mouse positions
  // (window points) into pixels on high-DPI screens.
  static std::optional<InputEvent> Translate(const SDL_Event& event, Vec2 windowSize,
                                             float pixelScale = 1.0f);

  void Push(const SDL_Event& event, Vec2 windowSize, float pixelScale);
  void Poll(std::vector<InputEvent>& out) override;

 private:
  std::vector<InputEvent> pending_;
};

}  // namespace engine
