#pragma once

#include <optional>
#include <string>

#include "engine/core/AppService.h"

namespace engine {

class App;
class Settings;

// What a quality level draws: the shadow map's side, multisample anti-aliasing (samples per
// pixel, 0 for none) and screen-space ambient occlusion. Levels run from 0 to 5; the game's
// settings name three of them: "Low" 0, "Medium" 2, "High" 5.
struct RenderQuality {
  int shadowMapSize = 2048;
  int antiAliasing = 0;
  bool ambientOcclusion = false;

  static RenderQuality ForLevel(int level);
  // "Low", "Medium", "High" or a level's number; nothing for any other text.
  static std::optional<int> LevelNamed(const std::string& name);
  bool operator==(const RenderQuality&) const = default;
};

// The App's graphics settings, read once from the "graphics." keys: "quality" (a level's name or
// number), "antiAliasing" (samples) and "ambientOcclusion" (on or off, whatever the level says),
// and the display's "width", "height", "fullScreen", "vSync" and "targetFrameRate", which go to
// the Screen (the window follows the Screen; the frame loop paces itself by it). The overrides
// can be changed while the game runs; the level itself is the Screen's qualityLevel.
class GraphicsSettings final : public AppService {
 public:
  explicit GraphicsSettings(App& app);
  static GraphicsSettings& Of(App& app);

  // What the renderer draws at this level with the overrides.
  RenderQuality Effective(int qualityLevel) const;

  std::optional<int> antiAliasing;
  std::optional<bool> ambientOcclusion;

 private:
  void ApplyToScreen(App& app, const Settings& settings) const;
};

}  // namespace engine
