#pragma once

#include "engine//core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// How a canvas turns screen pixels into canvas units: a constant factor, or a factor that makes a
// reference resolution fill the screen, matching its width (0), its height (1) or a blend.
class CanvasScaler : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  void DescribeFields(Fields& f) override;
  // Screen pixels per canvas unit on a screen of the given size.
  float ScaleFactorFor(Vec2 screenSize) const;

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  float scaleFactor = 1.0f;
  Vec2 referenceResolution{1280.0f, 720.0f};
  float matchWidthOrHeight = 0.0f;
};

PARTYRUN_JSON_ENUM(CanvasScaler::ScaleMode,
                   {{CanvasScaler::ScaleMode::ConstantPixelSize, "ConstantPixelSize"},
                    {CanvasScaler::ScaleMode::ScaleWithScreenSize, "ScaleWithScreenSize"}})

}  // namespace engine
