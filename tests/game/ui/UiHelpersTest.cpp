// The screen and UI helpers the scenes attach: panels that close after their clip, device
// variants, backdrop sizes, dragging, camera shake, the fog's opening, scrolling textures and
// links that only ever reach the browser as web links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Button.h"
#include "engine/ui/LinkOpener.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiEvents.h"
#include "game/GameComponents.h"
#include "game/ui/ButtonOpenLink.h"
#include "game/ui/DraggableUI.h"
#include "game/ui/FogSettings.h"
#include "game/ui/IfDesktop.h"
#include "game/ui/IfDesktopUI.h"
#include "game/ui/MatchScreenWidthHeight.h"
#include "game/ui/PanelAnimation.h"
#include "game/ui/ShakeCamera.h"
#include "game/ui/TextureTilling.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// Builds a separate app for one test, with its own manual clock and the game's component registry,
// and quiet on the console. The device kind is written into the settings before the app exists, so
// components can read it from the start. Callers declare their AppScope after the app, so the
// scope ends first.
std::unique_ptr<engine::App> NewApp(const std::string& device = "desktop") {
  engine::AppOptions options;
  options.clock = std::make_shared<engine::ManualClock>();
  options.logToConsole = false;
  options.registry = game::MakeGameRegistry();
  options.settings.Set(engine::Input::kDeviceKindSetting, device);
  return std::make_unique<engine::App>(std::move(options));
}

// Closing plays a 0.3 s clip: at 0.26 s the panel must still be active, at 0.36 s it must be
// hidden. Opening again works on the inactive panel and takes effect within the call, since no
// tick runs before the last two checks.
TEST(PanelAnimation, ClosingHidesThePanelOnlyOnceTheCloseClipHasPlayed) {
  auto app = NewApp();
  engine::AppScope scope(*app);
  auto& panel = app->CreateObject("Panel");
  auto& clips = panel.AddComponent<engine::ClipPlayer>();
  clips.AddClip(engine::AnimationClip{"UI PopUp", 0.2f, false, {}});
  clips.AddClip(engine::AnimationClip{"UI PopDown", 0.3f, false, {}});
  auto& animation = panel.AddComponent<game::PanelAnimation>();
  animation.anim.Set(&panel);
  app->Tick(1);
  animation.OpenPanel(false);
  app->RunSeconds(0.26);
  EXPECT_TRUE(panel.activeSelf()) << "still closing";
  app->RunSeconds(0.1);
  EXPECT_FALSE(panel.activeSelf());
  animation.OpenPanel(true);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_EQ(clips.currentClip(), "UI PopUp");
}

TEST(PanelAnimation, OpeningWhileClosingKeepsThePanel) {
  auto app = NewApp();
  engine::AppScope scope(*app);
  auto& panel = app->CreateObject("Panel");
  auto& clips = panel.AddComponent<engine::ClipPlayer>();
  clips.AddClip(engine::AnimationClip{"UI PopDown", 0.3f, false, {}});
  auto& animation = panel.AddComponent<game::PanelAnimation>();
  animation.anim.Set(&panel);
  app->Tick(1);
  animation.OpenPanel(false);
  app->RunSeconds(0.1);
  animation.OpenPanel(true);
  app->RunSeconds(0.5);
  EXPECT_TRUE(panel.activeSelf());
}

TEST(ShakeCamera, AHalfSecondShakeEndsExactlyWhereTheCameraWas) {
  auto app = NewApp();
  engine::AppScope scope(*app);
  auto& camera = app->CreateObject("Camera");
  camera.transform().SetLocalPosition(Vec3(1.0f, 2.0f, 3.0f));
  auto& shake = camera.AddComponent<game::ShakeCamera>();
  app->Tick(1);
  // A shake of 0.5 s with offsets of at most 0.7. Two ticks later the camera must be off its place
  // but within that bound; after 0.4 s more it still shakes, and after another 0.2 s it has
  // stopped.
  shake.DoShake(0.5f, 0.7f);
  app->Tick(2);
  Vec3 moved = camera.transform().localPosition() - Vec3(1.0f, 2.0f, 3.0f);
  EXPECT_GT(glm::length(moved), 0.0f);
  EXPECT_LE(glm::length(moved), 0.7f);
  app->RunSeconds(0.4);
  EXPECT_TRUE(shake.isShaking);
  app->RunSeconds(0.2);
  EXPECT_FALSE(shake.isShaking);
  // Compared without a tolerance: even a tiny remainder of the last offset would fail, and such
  // remainders would add up over many shakes.
  EXPECT_EQ(camera.transform().localPosition(), Vec3(1.0f, 2.0f, 3.0f));
}

TEST(FogSettings, TurningTheFogOffTwiceRunsOneOpening) {
  auto app = NewApp();
  engine::AppScope scope(*app);
  auto& scene = app->CreateObject("RenderSettings");
  auto& settings = scene.AddComponent<engine::RenderSettings>();
  settings.fog = true;
  settings.fogEndDistance = 100.0f;
  auto& fog = app->CreateObject("Fog").AddComponent<game::FogSettings>();
  app->Tick(1);
  // By the first tick the component has remembered the scene's own fog distance, which it needs to
  // restore it later.
  EXPECT_FLOAT_EQ(fog.defaultValue, 100.0f);
  fog.EnableFog(false);
  app->RunSeconds(0.5);
  float halfway = settings.fogEndDistance;
  // The end distance grows from 100 to 1000 over about one second, so halfway it is 100 + 900 *
  // 0.5 = 550. The tolerance of 20 is worth roughly 0.02 s.
  EXPECT_NEAR(halfway, 550.0f, 20.0f);
  fog.EnableFog(false);
  // Now 1.06 s after the first call. An opening restarted by the second call would run until about
  // 1.5 s, and the fog would still be on.
  app->RunSeconds(0.56);
  EXPECT_FALSE(settings.fog) << "the first opening ends on time; the second call started none";
  EXPECT_FLOAT_EQ(settings.fogEndDistance, 1000.0f);
  // Turning the fog on is immediate: no tick passes before the remembered distance is back.
  fog.EnableFog(true);
  EXPECT_TRUE(settings.fog);
  EXPECT_FLOAT_EQ(settings.fogEndDistance, 100.0f);
}

struct DeviceCase {
  const char* device;
  bool desktop;
};

class DeviceVariants : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceVariants, EachDeviceGetsItsOwnLayout) {
  auto app = NewApp(GetParam().device);
  engine::AppScope scope(*app);
  auto& shownOnDesktop = app->CreateObject("DesktopHint");
  auto& shownOnPhone = app->CreateObject("PhoneHint");
  // Both hints start hidden, so an active one must have been shown by the variant component.
  shownOnDesktop.SetActive(false);
  shownOnPhone.SetActive(false);
  auto& element = app->CreateObject("Element");
  // Inactive while its components are added, so that all their fields are filled in before the
  // element is switched on.
  element.SetActive(false);
  auto& rect = element.AddComponent<engine::RectTransform>();
  rect.anchoredPosition = Vec2(10.0f, 20.0f);
  auto& layout = element.AddComponent<game::IfDesktopUI>();
  layout.desktopScale = Vec3(0.5f);
  // The anchored position has two dimensions, so the 7 does not appear in the expected result.
  layout.desktopPosition = Vec3(-40.0f, 60.0f, 7.0f);
  auto& variant = element.AddComponent<game::IfDesktop>();
  variant.IF_DESKTOP.show.emplace_back().Set(&shownOnDesktop);
  variant.IFNOT_DESKTOP.show.emplace_back().Set(&shownOnPhone);
  element.SetActive(true);
  app->Tick(1);
  bool desktop = GetParam().desktop;
  EXPECT_EQ(shownOnDesktop.activeSelf(), desktop);
  EXPECT_EQ(shownOnPhone.activeSelf(), !desktop);
  // On a handheld nothing is applied: position and scale keep the values they had.
  EXPECT_EQ(rect.anchoredPosition, desktop ? Vec2(-40.0f, 60.0f) : Vec2(10.0f, 20.0f));
  EXPECT_EQ(element.transform().localScale(), desktop ? Vec3(0.5f) : Vec3(1.0f));
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceVariants,
                         ::testing::Values(DeviceCase{"desktop", true},
                                           DeviceCase{"handheld", false}),
                         [](const auto& info) { return std::string(info.param.device); });

// A screen size and a picture's aspect, width over height, with the two sizes expected for them.
// The aspect matters to the fit alone.
struct SizeCase {
  Vec2 screen;
  float aspect;
  Vec2 cover;
  Vec2 fit;
};

class BackdropSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BackdropSize, CoversOrFitsTheScreen) {
  const SizeCase& c = GetParam();
  Vec2 reference(1920.0f, 1080.0f);
  // The screen is scaled to the reference width: 2400 x 1080 times 1920 / 2400 gives 1920 x 864,
  // and 1080 x 2400 becomes 1920 x 4266.67.
  Vec2 cover = game::MatchScreenWidthHeight::CoverSize(c.screen, reference);
  // The result keeps the picture's aspect: 1280 / 640 = 2, 1920 / 1920 = 1 and 303.75 / 607.5 =
  // 0.5.
  Vec2 fit = game::MatchScreenWidthHeight::FitSize(c.screen, reference, c.aspect);
  EXPECT_NEAR(cover.x, c.cover.x, 0.01f);
  EXPECT_NEAR(cover.y, c.cover.y, 0.01f);
  EXPECT_NEAR(fit.x, c.fit.x, 0.01f);
  EXPECT_NEAR(fit.y, c.fit.y, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BackdropSize,
    ::testing::Values(SizeCase{{1920, 1080}, 16.0f / 9.0f, {1920, 1080}, {1920, 1080}},
                      SizeCase{{1280, 720}, 2.0f, {1920, 1080}, {1280, 640}},
                      SizeCase{{2400, 1080}, 1.0f, {1920, 864}, {1920, 1920}},
                      SizeCase{{1080, 2400}, 0.5f, {1920, 4266.67f}, {303.75f, 607.5f}}));

TEST(DraggableUI, AnElementFollowsThePointerInCanvasUnits) {
  auto app = NewApp("handheld");
  engine::AppScope scope(*app);
  auto& element = app->CreateObject("Stick");
  auto& rect = element.AddComponent<engine::RectTransform>();
  rect.anchoredPosition = Vec2(100.0f, 100.0f);
  auto& drag = element.AddComponent<game::DraggableUI>();
  app->Tick(1);
  engine::PointerEventData data;
  data.delta = Vec2(30.0f, -20.0f);  // right and up on the screen
  // Screen y grows downwards and anchored y upwards, so the y delta is subtracted: 100 - (-20) =
  // 120, while x gives 100 + 30 = 130. One pixel counts as one canvas unit here.
  drag.OnDrag(data);
  EXPECT_EQ(rect.anchoredPosition, Vec2(130.0f, 120.0f));
}

TEST(TextureTilling, TheTextureScrollsWithTime) {
  auto app = NewApp();
  engine::AppScope scope(*app);
  auto& belt = app->CreateObject("Belt");
  auto& renderer = belt.AddComponent<engine::MeshRenderer>();
  auto& scroll = belt.AddComponent<game::TextureTilling>();
  scroll.speedX = 0.5f;
  scroll.speedY = -1.0f;
  app->RunSeconds(1.0);
  // After one second the offsets equal the speeds. The second one is expected as -1, not wrapped
  // round to 0.
  EXPECT_NEAR(renderer.textureOffset.x, 0.5f, 0.03f);
  EXPECT_NEAR(renderer.textureOffset.y, -1.0f, 0.03f);
}

struct LinkCase {
  const char* url;
  bool opened;
};

class OpenLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OpenLink, OnlyWebLinksReachTheBrowser) {
  auto app = NewApp();
  engine::AppScope scope(*app);
  std::vector<std::string> opened;
  // Replaces the system's opener, so no browser starts and the test sees which urls get that far.
  // The view is copied into a string because it need not outlive the call.
  engine::LinkOpener::Of(*app).SetSystemOpen([&](std::string_view url) {
    opened.emplace_back(url);
    return true;
  });
  auto& control = app->CreateObject("Link");
  auto& link = control.AddComponent<game::ButtonOpenLink>();
  link.url = GetParam().url;
  app->Tick(1);
  auto* button = control.GetComponent<engine::Button>();
  ASSERT_NE(button, nullptr) << "a button is added when the object has none";
  button->onClick.Invoke();
  EXPECT_EQ(opened.size(), GetParam().opened ? 1u : 0u);
  // front() needs a non-empty list, so it is read only where a url was expected; that url must
  // arrive unchanged.
  if (GetParam().opened) {
    EXPECT_EQ(opened.front(), GetParam().url);
  }
}

// Other schemes are refused, but a web scheme alone is not enough: the fifth url has one and is
// still refused for the characters after it. The last has no scheme and would read as an option on
// a command line.
INSTANTIATE_TEST_SUITE_P(Links, OpenLink,
                         ::testing::Values(LinkCase{"https://example.org/help", true},
                                           LinkCase{"http://example.org", true},
                                           LinkCase{"file:///etc/passwd", false},
                                           LinkCase{"javascript:alert(1)", false},
                                           LinkCase{"https://example.org/$(reboot) x", false},
                                           LinkCase{"--new-window", false}));

}  // namespace
