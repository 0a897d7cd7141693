/*
 * Turns a quality level into concrete drawing costs and lets settings override parts of it. The
 * first Of call creates the App's GraphicsSettings, whose constructor reads the overrides and
 * pushes the display keys to the Screen. Effective later takes a level's table row and lays the
 * overrides on top.
 */
#include "engine/render/RenderQuality.h"

#include <algorithm>
#include <array>
#include <memory>

#include "engine/core/App.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

// Low levels keep to what a weak laptop GPU draws at full frame rate; ambient occlusion starts at
// the first level that also smooths edges, since both cost a full-screen pass.
constexpr std::array<RenderQuality, 6> kLevels = {{
    {1024, 0, false},
    {1024, 0, false},
    {2048, 2, true},
    {2048, 4, true},
    {4096, 4, true},
    {4096, 8, true},
}};

}  // namespace

RenderQuality RenderQuality::ForLevel(int level) {
  // Levels outside the table go to its nearest end: -1 draws as 0 and 9 as 5.
  return kLevels[static_cast<size_t>(std::clamp(level, 0, static_cast<int>(kLevels.size()) - 1))];
}

std::optional<int> RenderQuality::LevelNamed(const std::string& name) {
  if (name == "Low") return 0;
  if (name == "Medium") return 2;
  if (name == "High") return 5;
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // Six levels need one digit, so "10" and even "03" are refused here, while "6" to "9" fail the
  // size check below.
  if (name.size() > 1) return std::nullopt;
  int level = name[0] - '0';
  if (level >= static_cast<int>(kLevels.size())) return std::nullopt;
  return level;
}

GraphicsSettings::GraphicsSettings(App& app) {
  const Settings& settings = app.settings();
  if (const auto* value = settings.Find("graphics.antiAliasing"); value && value->is_number()) {
    antiAliasing = std::max(0, value->get<int>());
  }
  if (const auto* value = settings.Find("graphics.ambientOcclusion");
      value && value->is_boolean()) {
    ambientOcclusion = value->get<bool>();
  }
  ApplyToScreen(app, settings);
}

GraphicsSettings& GraphicsSettings::Of(App& app) {
  if (auto* graphics = app.Service<GraphicsSettings>()) return *graphics;
  return app.AddService(std::make_unique<GraphicsSettings>(app));
}

void GraphicsSettings::ApplyToScreen(App& app, const Settings& settings) const {
  Screen& screen = Screen::Of(app);
  if (const auto* value = settings.Find("graphics.quality")) {
    std::optional<int> level;
    // A number is clamped, so 9 becomes 5, but the text "9" names no level and ends in the
    // warning.
    if (value->is_number_integer()) level = std::clamp(value->get<int>(), 0, 5);
    if (value->is_string()) level = RenderQuality::LevelNamed(value->get<std::string>());
    if (level) {
      screen.qualityLevel = *level;
    } else {
      app.log().Warning("graphics.quality: " + value->dump() +
                        " is no quality level (Low, Medium, High or 0 to 5)");
    }
  }
  // A missing key falls back to the Screen's present value, so settings may give just the width.
  int width = settings.Get<int>("graphics.width", screen.width());
  int height = settings.Get<int>("graphics.height", screen.height());
  bool fullScreen = settings.Get<bool>("graphics.fullScreen", screen.fullScreen());
  screen.SetResolution(width, height, fullScreen);
  if (settings.Has("graphics.vSync")) {
    screen.vSyncCount = settings.Get<bool>("graphics.vSync", true) ? 1 : 0;
  }
  screen.targetFrameRate = settings.Get<int>("graphics.targetFrameRate", screen.targetFrameRate);
}

RenderQuality GraphicsSettings::Effective(int qualityLevel) const {
  RenderQuality quality = RenderQuality::ForLevel(qualityLevel);
  // Presence decides, not the value: an override of 0 samples still replaces the level's 8.
  if (antiAliasing) quality.antiAliasing = *antiAliasing;
  if (ambientOcclusion) quality.ambientOcclusion = *ambientOcclusion;
  return quality;
}

}  // namespace engine
