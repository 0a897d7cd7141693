#pragma once

#include "engine/core/AppService.h"
#include "engine/core/Math.h"

namespace engine {

class App;

// The size of the App's screen (its window, or the virtual screen of a headless run) and the
// display settings the drawing layer honours. Read from the settings "screen.width",
// "screen.height" and "screen.dpi" when first used; 1280x720 at 96 dpi otherwise.
class Screen final : public AppService {
 public:
  explicit Screen(App& app);
  static Screen& Of(App& app);

  int width() const { return width_; }
  int height() const { return height_; }
  float dpi() const { return dpi_; }
  Vec2 size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
  // The window was resized, or a test plays on another screen. Sizes below 1 are raised to 1.
  void SetResolution(int width, int height, bool fullScreen = false);
  void SetDpi(float dpi) { dpi_ = dpi > 0.0f ? dpi : 96.0f; }
  bool fullScreen() const { return fullScreen_; }

  // Asked of the window and the drawing layer; headless they are only kept.
  int targetFrameRate = -1;  // -1: as fast as the display allows
  int vSyncCount = 1;
  int qualityLevel = 2;

 private:
  int width_ = 1280;
  int height_ = 720;
  float dpi_ = 96.0f;
  bool fullScreen_ = false;
};

}  // namespace engine
