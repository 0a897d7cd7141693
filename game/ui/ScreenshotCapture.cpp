/*
 * Takes a picture when the button is clicked: checks the camera, makes the target folder, then
 * hands the request to CameraCapture, whose callback logs the outcome. A missing camera or a
 * folder that cannot be made is logged and ends the attempt.
 */
#include "game/ui/ScreenshotCapture.h"

#include <string>
#include <system_error>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/render/CameraCapture.h"
#include "engine/ui/Button.h"

namespace game {

void ScreenshotCapture::Start() {
  auto* button = screenshotButton.Get();
  if (!button) return;
  engine::Ref<ScreenshotCapture> self = RefTo<ScreenshotCapture>();
  button->onClick.AddListener([self] {
    if (auto* capture = self.Get()) capture->TakeScreenshot();
  });
}

std::filesystem::path ScreenshotCapture::PicturePath() const {
  return app().options().userDataDir / "Screenshots" / "screenshot.png";
}

void ScreenshotCapture::TakeScreenshot() {
  engine::GameObject* camera = captureCamera.Get();
  if (!camera) {
    app().log().Error("screenshot: no camera to take it with");
    return;
  }
  std::filesystem::path path = PicturePath();
  std::error_code error;
  // The error_code overload reports failure instead of throwing, and a folder that already exists
  // is not an error.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    app().log().Error("screenshot: cannot make " + path.parent_path().string() + ": " +
                      error.message());
    return;
  }
  // The callback holds the app and a copy of the path rather than this component, so it does not
  // need the component to exist when it runs.
  engine::App* owner = &app();
  engine::CameraCapture::Of(app()).Ask(
      *camera, captureWidth, captureHeight, path.string(), [owner, path](bool written) {
        if (written) {
          owner->log().Info("Screenshot saved at: " + path.string());
        } else {
          owner->log().Error("screenshot: could not write " + path.string());
        }
      });
}

}  // namespace game
