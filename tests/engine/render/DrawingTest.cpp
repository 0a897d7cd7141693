// Pixel checks of the real renderer: each case opens a small window on a display (a private Xvfb
// with Mesa's software renderer when there is none) and reads back what it drew. Without any
// display the cases skip.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiComponents.h"
#include "tests/engine/render/VirtualDisplay.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

// Address checks stay on; what Mesa and D-Bus keep allocated until exit is not the engine's leak.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace engine {
namespace {

// The default window size in pixels. OnScreen works with these same two numbers, so its results
// fit only pictures of this size.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// Each channel may differ by up to the tolerance, that value included. Alpha is never compared,
// since At drops it.
bool Near(Rgb p, Rgb want, int tolerance) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}
// The wide limits let the small colour errors of JPEG and texture filtering through, while an even
// mix of red and blue such as (128, 0, 128) counts as neither Reddish nor Bluish.
bool Reddish(Rgb p) {
  return p.r > 150 && p.g < 80 && p.b < 80;
}
bool Bluish(Rgb p) {
  return p.b > 150 && p.r < 80 && p.g < 80;
}

// x from the left, y from the top.
Rgb At(const Picture& picture, int x, int y) {
  // Pixels are four bytes each in rows from the top, so (5, 5) in a 160 wide picture starts at
  // byte (5 * 160 + 5) * 4 = 3220. The caller must keep x and y inside the picture.
  const uint8_t* p = picture.rgba.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
  return {p[0], p[1], p[2]};
}

template <class Pred>
int Count(const Picture& picture, Pred pred) {
  int n = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) n += pred(At(picture, x, y)) ? 1 : 0;
  }
  return n;
}

// A picture file: the left half red, the right half blue.
void WriteStripes(const std::filesystem::path& file) {
  const int size = 16;
  // The vector starts as zeros, so green stays 0 although the loop writes only the red and blue
  // bytes.
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * size + x) * 3;
      p[0] = x < size / 2 ? 255 : 0;
      p[2] = x < size / 2 ? 0 : 255;
    }
  }
  // The image writer opens the file but makes no folders, so they have to exist first.
  std::filesystem::create_directories(file.parent_path());
  bool jpeg = file.extension() == ".jpg";
  int ok = jpeg ? stbi_write_jpg(file.c_str(), size, size, 3, rgb.data(), 95)
                : stbi_write_png(file.c_str(), size, size, 3, rgb.data(), size * 3);
  // A failed ASSERT leaves only this function, so the tests check HasFatalFailure() after the call
  // before they go on.
  ASSERT_NE(ok, 0) << file;
}

// A test first writes the files it needs under dataDir, then calls Open, fills the scene through
// the Add helpers and reads pixels from what Draw returns. Because Open can end without a
// renderer, each test body has to check that pointer before using it.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs. Close copes with
    // that, as all its pointers are then null.
    if (!display_.ready()) GTEST_SKIP() << display_.problem();
    dataDir = dir_.path() / "data";
    std::filesystem::create_directories(dataDir / "resources");
  }
  void TearDown() override { Close(); }

  // Opens the window and the renderer on a fresh App; renderer stays null (the case skipped or
  // failed) without them.
  void Open(nlohmann::json settings = nlohmann::json::object()) {
    // The component types are registered before the App is made, because the App gets the registry
    // through its options.
    auto registry = std::make_shared<ComponentRegistry>();
    RegisterRenderComponents(*registry);
    RegisterRenderSceneComponents(*registry);
    RegisterUiComponents(*registry);
    RegisterPhysicsComponents(*registry);
    RegisterAudioComponents(*registry);
    RegisterAnimComponents(*registry);
    auto options = testing_support::TestAppOptions(dir_, registry);
    options.dataDir = dataDir;
    options.settings = Settings(std::move(settings));
    app = std::make_unique<App>(std::move(options));
    scope_ = std::make_unique<AppScope>(*app);
    std::string error;
    WindowOptions windowOptions;
    windowOptions.width = kWidth;
    windowOptions.height = kHeight;
    windowOptions.resizable = false;
    windowOptions.vSync = false;
    auto made = Window::Create(*app, windowOptions, &error);
    if (!made) {
      // The skip returns from Open alone and the test body carries on, which is why callers return
      // when renderer is null.
      GTEST_SKIP() << "no window: " << error;
    }
    // The App takes over the window, and the renderer below; the fixture keeps plain pointers that
    // are good only while the App lives.
    window = &app->AddService(std::move(made));
    auto gl = GlRenderer::Create(*app, *window, &error);
    if (!gl) {
      ADD_FAILURE() << "no renderer: " << error;
      return;
    }
    renderer = &app->AddService(std::move(gl));
  }

  void Close() {
    // The borrowed pointers are cleared first, then the scope goes before the App it was built on.
    // Calling this twice, or before Open, does nothing harmful, since resetting null pointers has
    // no effect.
    renderer = nullptr;
    window = nullptr;
    scope_.reset();
    app.reset();
  }

  // Runs frames, keeping the last one's picture.
  Picture Draw(int frames = 1) {
    // The capture is asked for just before the last tick, so Draw(50) runs 49 plain frames and
    // returns the picture of the 50th.
    if (frames > 1) app->Tick(frames - 1);
    renderer->CaptureNextFrame();
    app->Tick();
    EXPECT_TRUE(renderer->lastCaptureOk());
    return renderer->capturedPicture();
  }

  // Lit only by an even ambient light of this strength: a surface shows its own colour times it.
  void EvenLight(float ambient) {
    // The strength goes into all three colour channels. At 1 a surface of 0.8 grey shows as 0.8 *
    // 255 = 204, and at 0 it is black unless something else lights it.
    auto& settings = app->CreateObject("Settings").AddComponent<RenderSettings>();
    settings.ambientLight = Vec4(Vec3(ambient), 1.0f);
  }

  Camera& AddCamera(Vec3 position, Vec3 euler = Vec3(0.0f), Vec4 clear = Vec4(0, 0, 0, 1)) {
    // Cameras and meshes share one counter, so each object gets a name of its own, such as Camera1
    // and then Mesh2.
    auto& object = app->CreateObject("Camera" + std::to_string(++objects_));
    object.transform().SetPosition(position);
    object.transform().SetEulerAngles(euler);
    auto& camera = object.AddComponent<Camera>();
    camera.clearColor = clear;
    return camera;
  }

  MeshRenderer& AddMesh(PrimitiveType shape, Vec3 position, Vec3 scale, Vec4 color,
                        Vec3 euler = Vec3(0.0f)) {
    auto& object = app->CreateObject("Mesh" + std::to_string(++objects_));
    object.transform().SetPosition(position);
    object.transform().SetEulerAngles(euler);
    object.transform().SetLocalScale(scale);
    auto& mesh = object.AddComponent<MeshRenderer>();
    mesh.mesh = shape;
    mesh.color = color;
    return mesh;
  }

  // Where a world point lands in the picture (x from the left, y from the top).
  static glm::ivec2 OnScreen(const Camera& camera, Vec3 world) {
    // Takes the point through view and projection, divides by w, and maps -1..1 to pixels with y
    // turned over, because it grows upwards there and downwards in a Picture. The middle (0, 0)
    // becomes (80, 60). The point must lie in front of the camera and inside its view; the right
    // edge, 1, would give 160, one past the last column. It assumes a camera that covers the whole
    // window.
    Vec4 clip = camera.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) *
                camera.ViewMatrix() * Vec4(world, 1.0f);
    Vec2 ndc = Vec2(clip) / clip.w;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth),
            static_cast<int>((0.5f - ndc.y * 0.5f) * kHeight)};
  }

  // Members are destroyed in reverse order, so the display and the folder, declared first, outlast
  // the App that uses them.
  testing_render::VirtualDisplay display_;
  testing_support::TempDir dir_;
  std::filesystem::path dataDir;
  std::unique_ptr<App> app;
  std::unique_ptr<AppScope> scope_;
  Window* window = nullptr;
  GlRenderer* renderer = nullptr;
  int objects_ = 0;
};

// A 4 m wall 2.5 m ahead of the camera fills the whole picture.
constexpr Vec3 kWallAt(0, 0, 3);
constexpr Vec3 kWallSize(6, 6, 1);

// The parameter is the file extension of the picture.
class TextureFiles : public Drawing, public ::testing::WithParamInterface<const char*> {};

TEST_P(TextureFiles, PictureIsDrawnOnTheMesh) {
  WriteStripes(dataDir / "resources" / "Textures" / (std::string("Stripes") + GetParam()));
  ASSERT_FALSE(HasFatalFailure());
  Open();
  if (!renderer) return;
  EvenLight(1.0f);
  AddCamera(Vec3(0.0f));
  // The texture is named without an extension, so the same name has to lead to the PNG in one run
  // and the JPEG in the other.
  AddMesh(PrimitiveType::Box, kWallAt, kWallSize, Vec4(1.0f)).texture = "Textures/Stripes";
  Picture picture = Draw();
  int all = kWidth * kHeight;
  // Each colour should cover about half of the 19200 pixels. Asking for more than a quarter, 4800,
  // leaves room for the mixed pixels where the stripes meet.
  EXPECT_GT(Count(picture, Reddish), all / 4);
  EXPECT_GT(Count(picture, Bluish), all / 4);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TextureFiles, ::testing::Values(".png", ".jpg"));

TEST_F(Drawing, TextureScrollsWithTime) {
  WriteStripes(dataDir / "resources" / "Textures" / "Stripes.png");
  ASSERT_FALSE(HasFatalFailure());
  Open();
  if (!renderer) return;
  EvenLight(1.0f);
  AddCamera(Vec3(0.0f));
  auto& wall = AddMesh(PrimitiveType::Box, kWallAt, kWallSize, Vec4(1.0f));
  wall.texture = "Textures/Stripes";
  // A shift of half a repeat puts blue where red was. Scrolling on both axes makes this work
  // whichever texture axis runs across the stripes on this face.
  wall.textureScroll = Vec2(0.5f, 0.5f);  // half the picture a second, whichever way it lies
  Picture before = Draw();
  Picture after = Draw(50);  // one second later
  int red = 0;
  int swapped = 0;
  // Samples a grid of 16 by 12 points, and follows only those that were red at first.
  for (int y = 5; y < kHeight; y += 10) {
    for (int x = 5; x < kWidth; x += 10) {
      if (!Reddish(At(before, x, y))) continue;
      ++red;
      swapped += Bluish(At(after, x, y)) ? 1 : 0;
    }
  }
  // Without this the next check could pass on nothing, as 0 >= 0 holds when no red was found.
  EXPECT_GT(red, 20);
  // One sample in ten may fall on a blended edge: with 96 red points, 86 have to turn blue.
  EXPECT_GE(swapped, red * 9 / 10);
}

TEST_F(Drawing, MissingTextureWarnsOnceAndDrawsTheColour) {
  Open();
  if (!renderer) return;
  // Listening starts before the mesh names its texture, so the warning cannot be missed.
  LogCapture log(app->log());
  EvenLight(1.0f);
  AddCamera(Vec3(0.0f));
  AddMesh(PrimitiveType::Box, kWallAt, kWallSize, Vec4(1, 1, 0, 1)).texture = "Textures/Nowhere";
  // Three frames are drawn so that a warning repeated on every frame would be counted three times.
  Picture picture = Draw(3);
  int warnings = 0;
  for (const auto& line : log.Lines()) {
    warnings += line.level == LogLevel::Warning && line.text.find("Nowhere") != std::string::npos;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(Near(At(picture, kWidth / 2, kHeight / 2), {255, 255, 0}, 2));
}

TEST_F(Drawing, EmissionShowsWithoutAnyLight) {
  Open();
  if (!renderer) return;
  // With no ambient light and no lamp, a plain surface comes out black, so what shows on the left
  // box can come only from its emission.
  EvenLight(0.0f);
  AddCamera(Vec3(0.0f));
  AddMesh(PrimitiveType::Box, Vec3(-1, 0, 4), Vec3(1.5f), Vec4(0.5f, 0.5f, 0.5f, 1)).emission =
      Vec4(0, 1, 0, 1);
  AddMesh(PrimitiveType::Box, Vec3(1, 0, 4), Vec3(1.5f), Vec4(0.5f, 0.5f, 0.5f, 1));
  Picture picture = Draw();
  EXPECT_TRUE(Near(At(picture, kWidth / 2 - 30, kHeight / 2), {0, 255, 0}, 2));
  EXPECT_TRUE(Near(At(picture, kWidth / 2 + 30, kHeight / 2), {0, 0, 0}, 2));
}

TEST_F(Drawing, SeeThroughMeshBlendsOverWhatIsBehind) {
  Open();
  if (!renderer) return;
  EvenLight(1.0f);
  AddCamera(Vec3(0.0f));
  AddMesh(PrimitiveType::Box, Vec3(0, 0, 6), Vec3(12, 12, 1), Vec4(0, 0, 1, 1));
  AddMesh(PrimitiveType::Box, Vec3(0, 0, 3), Vec3(1.5f), Vec4(1, 0, 0, 0.5f));
  Picture picture = Draw();
  // Half of the red box, 0.5 * 255, and half of the blue wall behind it give about 128 each. The
  // corner checked next lies outside the red box and keeps the full blue.
  EXPECT_TRUE(Near(At(picture, kWidth / 2, kHeight / 2), {128, 0, 128}, 3));
  EXPECT_TRUE(Near(At(picture, 5, 5), {0, 0, 255}, 2));
}

TEST_F(Drawing, PointLightLightsOnlyWhatItsRangeReaches) {
  Open();
  if (!renderer) return;
  EvenLight(0.0f);
  auto& camera = AddCamera(Vec3(0.0f));
  AddMesh(PrimitiveType::Box, Vec3(-1.2f, 0, 4), Vec3(1.5f), Vec4(1.0f));
  AddMesh(PrimitiveType::Box, Vec3(1.2f, 0, 4), Vec3(1.5f), Vec4(1.0f));
  auto& lamp = app->CreateObject("Lamp");
  lamp.transform().SetPosition(Vec3(-1.2f, 0, 2.6f));  // 0.65 m in front of the left box
  auto& light = lamp.AddComponent<Light>();
  light.type = Light::Type::Point;
  // The lit sample point is 0.65 from the lamp. The dark one is 2.4 to the side and 0.65 deeper,
  // about 2.49 away, and so well out of the range of 1.5.
  light.range = 1.5f;
  light.intensity = 2.0f;
  light.color = Vec4(1, 0.5f, 0, 1);
  Picture picture = Draw();
  // The lamp and both boxes are centred at the camera's height, so their middles lie on the middle
  // row and only x has to be projected.
  auto lit = At(picture, OnScreen(camera, Vec3(-1.2f, 0, 3.25f)).x, kHeight / 2);
  auto dark = At(picture, OnScreen(camera, Vec3(1.2f, 0, 3.25f)).x, kHeight / 2);
  EXPECT_GT(lit.r, 150);
  EXPECT_GT(lit.r, lit.g);  // in the lamp's colour
  EXPECT_LT(lit.b, 5);
  EXPECT_TRUE(Near(dark, {0, 0, 0}, 2));
}

// The parameter switches ambient occlusion on or off.
class Occlusion : public Drawing, public ::testing::WithParamInterface<bool> {};

TEST_P(Occlusion, DarkensTheGroundAtTheFootOfABoxOnlyWhenOn) {
  // Anti-aliasing stays off in both runs, so occlusion is the one setting that differs between
  // them.
  Open({{"graphics", {{"ambientOcclusion", GetParam()}, {"antiAliasing", 0}}}});
  if (!renderer) return;
  EvenLight(1.0f);
  auto& camera = AddCamera(Vec3(0, 2, 0), Vec3(25, 0, 0));
  AddMesh(PrimitiveType::Plane, Vec3(0.0f), Vec3(2.0f), Vec4(0.8f, 0.8f, 0.8f, 1));
  AddMesh(PrimitiveType::Box, Vec3(0, 0.5f, 5), Vec3(1.0f), Vec4(0.8f, 0.8f, 0.8f, 1));
  Picture picture = Draw();
  // The box is 1 deep around z = 5, so its front face stands at 4.5 and this point is 0.05 before
  // it. The open point has the same depth but lies 2 to the side of the box.
  auto foot = OnScreen(camera, Vec3(0, 0, 4.45f));  // just in front of the box
  auto open = OnScreen(camera, Vec3(-2.5f, 0, 4.45f));
  int atFoot = At(picture, foot.x, foot.y).g;
  int inTheOpen = At(picture, open.x, open.y).g;
  // The ground keeps its own shade away from the box: 0.8 * 255 = 204, whether occlusion is on or
  // off.
  EXPECT_NEAR(inTheOpen, 204, 6);
  if (GetParam()) {
    // With 204 in the open, the foot must be darker than 204 * 85 / 100 = 173.
    EXPECT_LT(atFoot, inTheOpen * 85 / 100);
  } else {
    EXPECT_NEAR(atFoot, inTheOpen, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(OnOff, Occlusion, ::testing::Bool());

// The parameter is the number of samples asked for, with 0 for none.
class AntiAliasing : public Drawing, public ::testing::WithParamInterface<int> {};

TEST_P(AntiAliasing, SlantedEdgesGetInBetweenShadesOnlyWhenOn) {
  Open({{"graphics", {{"ambientOcclusion", false}, {"antiAliasing", GetParam()}}}});
  if (!renderer) return;
  EvenLight(1.0f);
  AddCamera(Vec3(0.0f));
  // The roll of 30 degrees slants all four visible edges, so they cut through pixels instead of
  // running along them.
  AddMesh(PrimitiveType::Box, Vec3(0, 0, 4), Vec3(1.5f), Vec4(1.0f), Vec3(0, 0, 30));
  Picture picture = Draw();
  // A white box in full even light on a black background gives only 0 and 255, unless edge pixels
  // are averaged. Occlusion is off because it could add greys of its own.
  int between = Count(picture, [](Rgb p) { return p.g > 20 && p.g < 235; });
  int white = Count(picture, [](Rgb p) { return p.g >= 235; });
  EXPECT_GT(white, 500);
  if (GetParam() == 0) {
    EXPECT_EQ(renderer->antiAliasingSamples(), 0);
    EXPECT_EQ(between, 0);
  } else {
    // The sample count in use is only required to be above one, not to equal the 4 asked for.
    EXPECT_GT(renderer->antiAliasingSamples(), 1);
    EXPECT_GT(between, 40);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, AntiAliasing, ::testing::Values(0, 4));

// Both ways to the window: straight, and through the offscreen target and its passes.
class Viewports : public Drawing, public ::testing::WithParamInterface<bool> {};

TEST_P(Viewports, CamerasSplitTheWindowAndHigherDepthDrawsOver) {
  bool effects = GetParam();
  Open({{"graphics", {{"ambientOcclusion", effects}, {"antiAliasing", effects ? 4 : 0}}}});
  if (!renderer) return;
  // This camera fills the window with white at the lowest depth, so a white pixel left at the end
  // would mean that another camera failed to draw over it.
  AddCamera(Vec3(0.0f), Vec3(0.0f), Vec4(1, 1, 1, 1)).depth = -1;  // covered everywhere
  auto& left = AddCamera(Vec3(0.0f), Vec3(0.0f), Vec4(1, 0, 0, 1));
  // The rectangle is x, y, width and height as fractions of the window, with y counted from the
  // bottom.
  left.viewportRect = Vec4(0, 0, 0.5f, 1);
  auto& right = AddCamera(Vec3(0.0f), Vec3(0.0f), Vec4(0, 0, 1, 1));
  right.viewportRect = Vec4(0.5f, 0, 0.5f, 1);
  right.depth = 1;
  auto& inset = AddCamera(Vec3(0.0f), Vec3(0.0f), Vec4(0, 1, 0, 1));
  inset.viewportRect = Vec4(0.25f, 0.5f, 0.25f, 0.5f);  // the upper left quarter's right half
  inset.depth = 2;
  Picture picture = Draw();
  EXPECT_EQ(renderer->stats().cameras, 4);
  EXPECT_TRUE(Near(At(picture, 10, kHeight - 10), {255, 0, 0}, 1));
  // Columns 78 and 81 lie close to both sides of the border at 80, so a viewport off by a few
  // pixels would show here.
  EXPECT_TRUE(Near(At(picture, kWidth / 2 - 2, kHeight - 10), {255, 0, 0}, 1));
  EXPECT_TRUE(Near(At(picture, kWidth / 2 + 1, kHeight / 2), {0, 0, 255}, 1));
  EXPECT_TRUE(Near(At(picture, kWidth - 10, 10), {0, 0, 255}, 1));
  // The inset covers columns 40 to 79 and the upper 60 rows, and (60, 30) is its middle.
  EXPECT_TRUE(Near(At(picture, kWidth * 3 / 8, kHeight / 4), {0, 255, 0}, 1));
  EXPECT_EQ(Count(picture, [](Rgb p) { return Near(p, {255, 255, 255}, 1); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, Viewports, ::testing::Bool());

TEST_F(Drawing, QualityLevelChangesWhileRunning) {
  Open();
  if (!renderer) return;
  AddCamera(Vec3(0.0f));
  auto& screen = Screen::Of(*app);
  screen.qualityLevel = 0;
  // The new level is only a number on the screen until a frame is drawn, so each change needs a
  // Draw before the renderer is asked about it.
  Draw();
  EXPECT_EQ(renderer->shadowMapSize(), 1024);
  EXPECT_EQ(renderer->antiAliasingSamples(), 0);
  EXPECT_FALSE(renderer->quality().ambientOcclusion);
  screen.qualityLevel = 5;
  Draw();
  EXPECT_EQ(renderer->shadowMapSize(), 4096);
  EXPECT_GT(renderer->antiAliasingSamples(), 1);
  EXPECT_TRUE(renderer->quality().ambientOcclusion);
}

TEST_F(Drawing, WindowFollowsTheResolutionSetOnTheScreen) {
  // These settings win over the kWidth and kHeight that Open puts in the window options.
  Open({{"graphics", {{"width", 192}, {"height", 144}}}});
  if (!renderer) return;
  AddCamera(Vec3(0.0f));
  EXPECT_EQ(Draw().width, 192);
  EXPECT_EQ(window->pixelHeight(), 144);
  Screen::Of(*app).SetResolution(200, 150);
  // Vertical sync follows too where the driver has swap control (Xvfb's has none).
  bool swapControl = SDL_GL_SetSwapInterval(1) == 0;
  // The probe above may have switched vertical sync on. Setting it back to 0 makes sure that a
  // later non-zero interval comes from vSyncCount.
  SDL_GL_SetSwapInterval(0);
  Screen::Of(*app).vSyncCount = 1;
  Draw();
  Picture picture = Draw();
  if (swapControl) {
    EXPECT_NE(SDL_GL_GetSwapInterval(), 0);
  }
  Screen::Of(*app).vSyncCount = 0;
  Draw();
  // This holds without swap control too, since SDL then reports 0.
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
  EXPECT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 150);
  EXPECT_EQ(Screen::Of(*app).width(), 200);
}

class UiPictures : public Drawing, public ::testing::WithParamInterface<const char*> {};

TEST_P(UiPictures, ImageShowsItsSprite) {
  WriteStripes(dataDir / "resources" / "Pictures" / (std::string("Badge") + GetParam()));
  ASSERT_FALSE(HasFatalFailure());
  Open();
  if (!renderer) return;
  InstallUi(*app);
  AddCamera(Vec3(0.0f));
  // The anchors run from (0, 0) to (1, 1), which ties the image to all of the canvas. The sprite's
  // red half should then reach the left edge of the window and its blue half the right edge.
  nlohmann::json canvas = R"({"object": {"name": "Canvas",
    "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
    "children": [{"name": "Badge", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1]}},
      {"type": "Image", "fields": {"sprite": "Pictures/Badge"}}]}]}})"_json;
  app->templates().Add("BadgeCanvas", canvas);
  ASSERT_NE(app->Instantiate("BadgeCanvas"), nullptr);
  Picture picture = Draw(2);
  EXPECT_TRUE(Reddish(At(picture, 10, kHeight / 2)));
  EXPECT_TRUE(Bluish(At(picture, kWidth - 10, kHeight / 2)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UiPictures, ::testing::Values(".png", ".jpg"));

// The character template's body: its Animator moves the bone objects and the limb meshes hang
// from them, so a pose shows in the picture.
TEST_F(Drawing, LimbsFollowTheAnimatedSkeleton) {
  // The App reads its data from the test's own folder, so the real animation files are copied
  // there before Open.
  std::filesystem::copy(testing_support::SourceDataDir() / "resources" / "Anim",
                        dataDir / "resources" / "Anim", std::filesystem::copy_options::recursive);
  Open();
  if (!renderer) return;
  std::ifstream file(testing_support::SourceDataDir() / "templates" / "Player.json");
  auto player = nlohmann::json::parse(file);
  nlohmann::json body;
  // Only the child named Body is taken out of the player template. If there is none, body stays
  // null and the assertion below ends the test.
  for (const auto& child : player["object"]["children"]) {
    if (child["name"] == "Body") body = child;
  }
  ASSERT_FALSE(body.is_null());
  app->templates().Add("PlayerBody", {{"object", body}});
  EvenLight(1.0f);
  auto& camera = AddCamera(Vec3(0, 0.3f, -4), Vec3(0.0f), Vec4(0, 0, 0, 1));
  GameObject* character = app->Instantiate("PlayerBody");
  ASSERT_NE(character, nullptr);
  auto* animator = character->GetComponent<Animator>();
  ASSERT_NE(animator, nullptr);
  Transform* hand = character->transform().Find("Hips/Chest/ArmL/Mesh");
  ASSERT_NE(hand, nullptr);
  auto* arm = hand->gameObject().GetComponent<MeshRenderer>();
  ASSERT_NE(arm, nullptr);
  arm->color = Vec4(0, 1, 0, 1);  // the one green part
  auto green = [](Rgb p) { return p.g > 150 && p.r < 80 && p.b < 80; };

  Picture idle = Draw(10);
  // The position is read right after Draw, while the skeleton still stands as it does in the
  // picture. Further frames would move the arm away from it.
  glm::ivec2 idleArm = OnScreen(camera, hand->position());
  animator->SetBool("Dive", true);
  // Forty frames give the animator time to leave the idle pose and settle in the dive.
  Picture dive = Draw(40);
  glm::ivec2 diveArm = OnScreen(camera, hand->position());
  // The two places must lie clearly apart, or the checks below, which want green at one and not at
  // the other, would contradict each other.
  ASSERT_GT(std::abs(diveArm.y - idleArm.y), 8) << "the dive pose moves the arm";
  EXPECT_TRUE(green(At(idle, idleArm.x, idleArm.y)));
  EXPECT_FALSE(green(At(idle, diveArm.x, diveArm.y)));
  EXPECT_TRUE(green(At(dive, diveArm.x, diveArm.y)));
  EXPECT_FALSE(green(At(dive, idleArm.x, idleArm.y)));
}

}  // namespace
}  // namespace engine
