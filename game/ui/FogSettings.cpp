/*
 * Drives the scene's fog through its RenderSettings; the end distance read at start is the base
 * for both restoring and fading.
 */
#include "game/ui/FogSettings.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/render/RenderSettings.h"

namespace game {

engine::RenderSettings* FogSettings::Settings() const {
  return app().FindObjectOfType<engine::RenderSettings>();
}

void FogSettings::Start() {
  if (auto* settings = Settings()) defaultValue = settings->fogEndDistance;
}

void FogSettings::EnableFog(bool on) {
  auto* settings = Settings();
  if (!settings) return;
  if (on) {
    // A stopped fade does not reach its own reset of the flag, so it is cleared here; left set, it
    // would block the next fade.
    StopRoutine(fading_);
    isTransitioning = false;
    settings->fog = true;
    settings->fogEndDistance = defaultValue;
    return;
  }
  if (isTransitioning) return;
  fading_ = StartRoutine(FadeOut());
}

engine::Routine FogSettings::FadeOut() {
  isTransitioning = true;
  double began = app().time().time();
  for (;;) {
    auto* settings = Settings();
    if (!settings) break;
    double t = std::min(1.0, (app().time().time() - began) / kTransitionSeconds);
    // With a default of 50, the end is 275 halfway through and 500 when the fade completes.
    settings->fogEndDistance = defaultValue + static_cast<float>(t) * 9.0f * defaultValue;
    if (t >= 1.0) {
      settings->fog = false;
      break;
    }
    co_await engine::NextFrame{};
  }
  isTransitioning = false;
}

}  // namespace game
