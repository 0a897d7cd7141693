// What the renderer decides without drawing: quality levels and graphics settings, the choice of
// point lights, camera viewports, texture coordinates over time, picture files.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PictureFile.h"
#include "engine/render/PointLightSelection.h"
#include "engine/render/RenderQuality.h"
#include "engine/ui/Screen.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

// The quality is listed as shadow map size, anti-aliasing samples and ambient occlusion.
struct LevelCase {
  int level;
  RenderQuality quality;
};

// GoogleTest finds this function by the type of its argument and uses it to show the parameter in
// its messages.
void PrintTo(const LevelCase& c, std::ostream* out) {
  *out << "level " << c.level;
}

class QualityLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(QualityLevels, SetShadowsAntiAliasingAndOcclusionTogether) {
  EXPECT_EQ(RenderQuality::ForLevel(GetParam().level), GetParam().quality);
}

// Levels run from 0 to 5 and others are pulled to the nearer end: -3 gives the same as 0, and 9
// the same as 5.
INSTANTIATE_TEST_SUITE_P(
    Levels, QualityLevels,
    ::testing::Values(LevelCase{-3, {1024, 0, false}}, LevelCase{0, {1024, 0, false}},
                      LevelCase{1, {1024, 0, false}}, LevelCase{2, {2048, 2, true}},
                      LevelCase{3, {2048, 4, true}}, LevelCase{4, {4096, 4, true}},
                      LevelCase{5, {4096, 8, true}}, LevelCase{9, {4096, 8, true}}));

TEST(QualityNames, TheGamesThreeNamesAndLevelNumbers) {
  // Names must match in case, so "low" gives no level. A number counts only from 0 to 5, which
  // leaves out "6", "-1" and "12".
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"Low", 0},    {"Medium", 2}, {"High", 5}, {"3", 3}, {"0", 0},  {"low", {}},
      {"Ultra", {}}, {"6", {}},     {"-1", {}},  {"", {}}, {"12", {}}};
  for (const auto& [name, level] : cases) EXPECT_EQ(RenderQuality::LevelNamed(name), level) << name;
}

class GraphicsKeys : public ::testing::Test {
 protected:
  // The returned App belongs to the fixture and is replaced by the next call, which ends the life
  // of the earlier reference.
  App& MakeApp(nlohmann::json settings) {
    auto options = testing_support::TestAppOptions(dir);
    options.settings = Settings(std::move(settings));
    app = std::make_unique<App>(std::move(options));
    return *app;
  }
  testing_support::TempDir dir;
  std::unique_ptr<App> app;
};

TEST_F(GraphicsKeys, ReachTheScreenAndOverrideTheLevel) {
  App& a = MakeApp({{"graphics",
                     {{"quality", "Low"},
                      {"ambientOcclusion", true},
                      {"width", 1024},
                      {"height", 600},
                      {"vSync", false},
                      {"targetFrameRate", 30}}}});
  auto& graphics = GraphicsSettings::Of(a);
  auto& screen = Screen::Of(a);
  EXPECT_EQ(screen.qualityLevel, 0);
  EXPECT_EQ(screen.width(), 1024);
  EXPECT_EQ(screen.height(), 600);
  EXPECT_EQ(screen.vSyncCount, 0);
  EXPECT_EQ(screen.targetFrameRate, 30);
  // Effective starts from the level's values and lets the keys that were set replace them. Here
  // occlusion comes from the settings, while the other two values are those of level 0.
  RenderQuality low = graphics.Effective(screen.qualityLevel);
  EXPECT_TRUE(low.ambientOcclusion);  // the setting wins over the level
  EXPECT_EQ(low.antiAliasing, 0);
  EXPECT_EQ(low.shadowMapSize, 1024);
  graphics.antiAliasing = 4;  // changed while running
  // Level 5 alone would give 8 samples, so the 4 shows that the field still wins at another level.
  EXPECT_EQ(graphics.Effective(5).antiAliasing, 4);
  EXPECT_TRUE(graphics.Effective(5).ambientOcclusion);
}

TEST_F(GraphicsKeys, WithoutThemTheScreenKeepsItsOwnAndABadLevelIsReported) {
  App& a = MakeApp({{"screen", {{"width", 800}, {"qualityLevel", 3}, {"targetFrameRate", 50}}},
                    {"graphics", {{"quality", "Ultra"}}}});
  // The capture has to be in place before the settings are first asked for, or the warning about
  // the unknown name would be lost.
  LogCapture log(a.log());
  GraphicsSettings::Of(a);
  auto& screen = Screen::Of(a);
  EXPECT_EQ(screen.width(), 800);
  EXPECT_EQ(screen.qualityLevel, 3);
  EXPECT_EQ(screen.targetFrameRate, 50);
  EXPECT_EQ(screen.vSyncCount, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "graphics.quality"));
  // No single value was set, so nothing replaces what level 3 gives.
  EXPECT_EQ(GraphicsSettings::Of(a).Effective(3), RenderQuality::ForLevel(3));
}

TEST(PointLights, NearestThatReachFirstAtMostTheLimit) {
  std::vector<PointLightInfo> lights;
  // Light 0 stands 12 m away and light 11 only 1 m. With a range of 20 all of them reach the
  // origin, so only the limit shortens the list.
  for (int i = 0; i < 12; ++i) lights.push_back({Vec3(static_cast<float>(12 - i), 0, 0), 20.0f});
  // Light i stands 12 - i metres from the origin: the nearest are the last ones.
  auto chosen = SelectPointLights(lights, Vec3(0.0f), 0.5f);
  ASSERT_EQ(chosen.size(), static_cast<size_t>(kMaxPointLights));
  EXPECT_EQ(chosen.front(), 11);
  for (size_t i = 1; i < chosen.size(); ++i) EXPECT_EQ(chosen[i], chosen[i - 1] - 1);
  // The last argument replaces the usual limit: the three nearest stand 1, 2 and 3 m away.
  EXPECT_EQ(SelectPointLights(lights, Vec3(0.0f), 0.5f, 3), (std::vector<int>{11, 10, 9}));
}

TEST(PointLights, RangeCountsToTheObjectsEdge) {
  struct Case {
    float range;
    float radius;
    bool lit;
  };
  // A light 5 m from the centre of an object.
  const Case cases[] = {{4.0f, 0.5f, false},
                        {4.0f, 1.5f, true},
                        {5.5f, 0.0f, true},
                        {0.0f, 10.0f, false},
                        {-1.0f, 10.0f, false}};
  // A light reaches when its range plus the object's radius covers the 5 m: 4 + 0.5 = 4.5 falls
  // short, while 4 + 1.5 = 5.5 is enough. A range of zero or less lights nothing, even when the
  // radius of 10 takes in the light itself.
  for (const Case& c : cases) {
    auto chosen = SelectPointLights({{Vec3(0, 0, 5), c.range}}, Vec3(0.0f), c.radius);
    EXPECT_EQ(chosen.size(), c.lit ? 1u : 0u) << c.range << " " << c.radius;
  }
}

TEST(PointLights, EqualDistancesKeepListOrder) {
  // All three stand exactly 1 m away, so the order can come only from the list. A stable order
  // keeps the choice from changing between frames.
  std::vector<PointLightInfo> lights = {
      {Vec3(1, 0, 0), 5.0f}, {Vec3(-1, 0, 0), 5.0f}, {Vec3(0, 1, 0), 5.0f}};
  EXPECT_EQ(SelectPointLights(lights, Vec3(0.0f), 0.0f), (std::vector<int>{0, 1, 2}));
}

TEST(CameraViewport, FractionsBecomePixelsThatMeetWithoutGaps) {
  struct Case {
    Vec4 rect;
    Camera::PixelRect pixels;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, {0, 0, 1280, 720}},
      {{0, 0, 0.5f, 1}, {0, 0, 640, 720}},
      {{0.5f, 0, 0.5f, 1}, {640, 0, 640, 720}},
      {{0.333f, 0.25f, 0.334f, 0.5f}, {426, 180, 428, 360}},
      {{-0.5f, 0.5f, 1, 1}, {0, 360, 640, 360}},  // kept inside the window
      {{1.2f, 0, 0.5f, 1}, {}},                   // wholly outside
      {{0.2f, 0.2f, 0, 0.5f}, {}},
  };
  // In a 1280 wide window 0.333 starts at 426.24, rounded to 426, and ends at 0.667, which is
  // 853.76 and becomes 854, so the width is 428. The rectangle starting at -0.5 loses its part
  // outside and keeps 640 of 1280 pixels. One with no area left gives all zeros.
  for (const Case& c : cases) {
    Camera camera;
    camera.viewportRect = c.rect;
    EXPECT_EQ(camera.PixelViewport(1280, 720), c.pixels)
        << c.rect.x << "," << c.rect.y << "," << c.rect.z << "," << c.rect.w;
  }
}

TEST(TextureCoordinates, ScrollMovesWithTimeWithinOneRepeat) {
  MeshRenderer belt;
  belt.textureScale = Vec2(2, 3);
  belt.textureOffset = Vec2(0.25f, 0);
  belt.textureScroll = Vec2(0.5f, -0.125f);
  // The result holds the scale in x and y and the offset in z and w.
  EXPECT_EQ(belt.UvTransform(0.0), Vec4(2, 3, 0.25f, 0));
  // After one second the offsets are 0.25 + 0.5 = 0.75 and 0 - 0.125, which wraps to 0.875.
  Vec4 later = belt.UvTransform(1.0);
  EXPECT_NEAR(later.z, 0.75f, 1e-6f);
  EXPECT_NEAR(later.w, 0.875f, 1e-6f);  // -0.125 wrapped into the repeat
  // After ten hours the offset is as exact as in the first second.
  Vec4 hours = belt.UvTransform(36000.0 + 1.0);
  // By now the scroll has gone 18000.5 repeats, and only the half counts: 0.25 + 0.5 = 0.75 again.
  EXPECT_NEAR(hours.z, 0.75f, 1e-5f);
  EXPECT_NEAR(hours.w, 0.875f, 1e-5f);
}

class PictureFiles : public ::testing::Test {
 protected:
  // Resources is built from dir and log, so both have to be declared before it.
  PictureFiles() : resources(dir.path(), log) {}
  void Write(const std::string& relative, bool jpeg) {
    auto file = dir.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    // Three bytes a pixel: red and green in the first row, blue and white in the second. A row is
    // therefore 6 bytes, the stride given to the PNG writer.
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};  // 2x2
    int ok = jpeg ? stbi_write_jpg(file.c_str(), 2, 2, 3, pixels, 100)
                  : stbi_write_png(file.c_str(), 2, 2, 3, pixels, 6);
    ASSERT_NE(ok, 0);
  }
  testing_support::TempDir dir;
  Log log;
  Resources resources;
};

TEST_F(PictureFiles, PngAndJpegAreFoundByNameAndDecoded) {
  Write("Textures/Belt.png", false);
  Write("Textures/Sea.JPG", true);
  Write("Icons/Coin.jpeg", true);
  std::ofstream(dir.path() / "Textures" / "Arrow.json") << "{}";
  struct Case {
    std::string name;
    std::string file;  // empty: none
  };
  const Case cases[] = {{"Textures/Belt", "Belt.png"},
                        {"textures/belt.png", "Belt.png"},
                        {"Textures/Sea", "Sea.JPG"},
                        {"Textures/Sea.jpg", "Sea.JPG"},
                        {"Icons/Coin", "Coin.jpeg"},
                        {"Textures/Arrow", ""},
                        {"Textures/Nothing", ""},
                        {"Textures/../Icons/Coin", ""},
                        {"", ""}};
  // A name works with or without its extension and in any case of letters. The JSON file is passed
  // over as it is no picture, and a path through ".." finds nothing although Icons/Coin exists.
  for (const Case& c : cases) {
    auto found = FindPicture(resources, c.name);
    EXPECT_EQ(found ? found->filename().string() : "", c.file) << c.name;
  }
  std::string error;
  auto png = LoadPicture(*FindPicture(resources, "Textures/Belt"), &error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->width, 2);
  // Decoding always yields four channels: 2 * 2 * 4 = 16 bytes from a file that has only three,
  // with alpha filled in as 255.
  EXPECT_EQ(png->rgba.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(png->rgba.begin(), png->rgba.begin() + 8),
            (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));
  auto jpeg = LoadPicture(*FindPicture(resources, "Textures/Sea"), &error);
  ASSERT_TRUE(jpeg) << error;
  // JPEG changes colours slightly, so only the size is checked here and not the pixel values.
  EXPECT_EQ(jpeg->height, 2);
  EXPECT_EQ(jpeg->rgba.size(), 16u);
}

TEST_F(PictureFiles, ABrokenFileIsRefusedWithAReason) {
  std::filesystem::create_directories(dir.path() / "Textures");
  // The name says PNG but the content does not, so the lookup by name would accept this file and
  // only decoding can refuse it.
  std::ofstream(dir.path() / "Textures" / "Torn.png") << "not a picture";
  std::string error;
  EXPECT_FALSE(LoadPicture(dir.path() / "Textures" / "Torn.png", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(LoadPicture(dir.path() / "Textures" / "Missing.png", &error));
}

}  // namespace
}  // namespace engine
