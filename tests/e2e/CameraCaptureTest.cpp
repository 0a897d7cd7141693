// A scene's screenshot control: the camera renders once off screen at the capture size over a
// transparent background, and the picture lands in the user's data folder.
#include <stb_image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "apps/partyrun/GameSetup.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/Window.h"
#include "engine/render/GlRenderer.h"
#include "game/ui/ScreenshotCapture.h"
#include "tests/e2e/Programs.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

// Takes one picture in the Demo scene and checks the saved file, its size and its alpha values. It
// is a void function because the ASSERT macros leave by a plain return.
void TakeAndCheck() {
  testing_support::TempDir dir("partyrun-e2e-capture");
  auto options = testing_support::TestAppOptions(dir, partyrun::GameSetup::MakeRegistry());
  options.dataDir = testing_support::SourceDataDir();
  engine::App app(std::move(options));
  engine::AppScope scope(app);
  partyrun::GameSetup setup;
  ASSERT_TRUE(setup.AddServices(app, {}));
  std::string error;
  auto window = engine::Window::Create(app, engine::WindowOptions{}, &error);
  ASSERT_TRUE(window) << error;
  auto& added = app.AddService(std::move(window));
  auto renderer = engine::GlRenderer::Create(app, added, &error);
  ASSERT_TRUE(renderer) << error;
  app.AddService(std::move(renderer));
  ASSERT_TRUE(app.scenes().LoadSceneImmediately("Demo"));
  app.Tick(5);
  // In place before the screenshot is requested, so the message naming the saved file is caught.
  engine::LogCapture log(app.log());
  auto& control = app.CreateObject("Screenshot").AddComponent<game::ScreenshotCapture>();
  control.captureCamera.Set(app.Find("CameraRig/MainCamera"));
  control.captureWidth = 320;
  control.captureHeight = 200;
  app.Tick(1);
  control.TakeScreenshot();
  // The file is looked for right after these two ticks, so saving has to be finished within them.
  app.Tick(2);
  auto file = dir.path() / "Screenshots" / "screenshot.png";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Screenshot saved at: " + file.string()));
  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 4 forces RGBA whatever the file holds, which is why alpha sits at offset 3 of every
  // pixel; channels receives the file's own count.
  unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  // The sky is the transparent background; the course below is drawn opaque.
  EXPECT_EQ(pixels[3], 0) << "top-left corner";
  // Rows run from the top, so this is the middle pixel of the last one: (199 * 320 + 160) * 4 =
  // 255360, with its alpha at 255363.
  size_t bottom = (static_cast<size_t>(height - 1) * width + width / 2) * 4;
  EXPECT_EQ(pixels[bottom + 3], 255) << "bottom middle";
  stbi_image_free(pixels);
}

// With a display the check runs in this process. Without one the test is run again under xvfb-run,
// and its result becomes this test's result; it is skipped only when neither is available.
TEST(CameraCapture, AScreenshotIsTheCameraAloneInTheUsersFolder) {
  if (e2e::HasDisplay()) {
    TakeAndCheck();
    return;
  }
  if (!e2e::OnPath("xvfb-run")) GTEST_SKIP() << "no display and no xvfb-run (package xvfb)";
  EXPECT_TRUE(e2e::RunCurrentTestUnderXvfb()) << "failed on the virtual display (output above)";
}

}  // namespace
