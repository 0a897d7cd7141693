/*
 * Fills the display state from the App's settings when Of finds no Screen on the App yet, and
 * registers it there as a service for later calls.
 */
#include "engine/ui/Screen.h"

#include <algorithm>
#include <memory>

#include "engine/core/App.h"

namespace engine {

Screen::Screen(App& app) {
  const auto& settings = app.settings();
  // Going through the setters gives the settings the same limits as later changes: a width of 0
  // becomes 1, and a dpi of 0 becomes 96.
  SetResolution(settings.Get<int>("screen.width", 1280), settings.Get<int>("screen.height", 720),
                settings.Get<bool>("screen.fullScreen", false));
  SetDpi(settings.Get<float>("screen.dpi", 96.0f));
  targetFrameRate = settings.Get<int>("screen.targetFrameRate", -1);
  vSyncCount = settings.Get<int>("screen.vSyncCount", 1);
  qualityLevel = settings.Get<int>("screen.qualityLevel", 2);
}

Screen& Screen::Of(App& app) {
  if (auto* screen = app.Service<Screen>()) return *screen;
  return app.AddService(std::make_unique<Screen>(app));
}

void Screen::SetResolution(int width, int height, bool fullScreen) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  fullScreen_ = fullScreen;
}

}  // namespace engine
