#pragma once

#include <filesystem>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Button;
}

namespace game {

// A control that takes a picture with a camera: the camera renders once, off screen, at the
// capture size over a transparent background, and the picture replaces "screenshot.png" in the
// folder "Screenshots" of the user's data folder.
class ScreenshotCapture : public engine::Component {
 public:
  void Start() override;
  void DescribeFields(engine::Fields& f) override {
    f("screenshotButton", screenshotButton)("captureCamera", captureCamera)(
        "captureWidth", captureWidth)("captureHeight", captureHeight);
  }

  // Where the picture goes.
  std::filesystem::path PicturePath() const;
  void TakeScreenshot();

  engine::ComponentRef<engine::Button> screenshotButton;
  engine::ObjectRef captureCamera;
  int captureWidth = 512;
  int captureHeight = 512;
};

}  // namespace game
