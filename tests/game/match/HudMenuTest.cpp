// The match HUD's own corners: the battery display and the in-match menu on Escape.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/GameComponents.h"
#include "game/hud/CanvasGameManager.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

// An app that holds the match HUD with no match around it. The device kind goes into the settings
// before they are moved into the app, so it is fixed for the lifetime of a Hud.
class Hud {
 public:
  explicit Hud(const std::string& device) {
    auto options = testing_support::TestAppOptions(dir_, game::MakeGameRegistry());
    options.settings.Set(engine::Input::kDeviceKindSetting, device);
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::AppScope scope(*app_);
    engine::Input::Of(*app_);
    canvas_ = app_->Instantiate("MatchHud");
  }
  engine::App& app() { return *app_; }
  // Hidden elements too.
  engine::GameObject* Find(const std::string& path) {
    // Gives null both when the HUD could not be created and when the path leads nowhere, so a test
    // can assert on the result. Paths start below the canvas, as in "Battery/LevelText".
    engine::Transform* found = canvas_ ? canvas_->transform().Find(path) : nullptr;
    return found ? &found->gameObject() : nullptr;
  }
  void Tick(int frames = 1) {
    engine::AppScope scope(*app_);
    app_->Tick(frames);
  }
  engine::GameObject* canvas() { return canvas_; }

 private:
  // Declared before the app and therefore destroyed after it, so the folder outlives the app that
  // uses it.
  testing_support::TempDir dir_;
  std::unique_ptr<engine::App> app_;
  engine::GameObject* canvas_ = nullptr;
};

struct BatteryCase {
  // No value stands for a device that reports no charge; text and fill are then not compared.
  std::optional<float> level;
  const char* text;
  engine::Color fill;
};

class BatteryDisplay : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(BatteryDisplay, ShowsTheChargeInItsColourOrNothing) {
  const BatteryCase& c = GetParam();
  Hud hud("handheld");
  ASSERT_NE(hud.canvas(), nullptr);
  engine::Input::Of(hud.app()).SetBatteryLevel(c.level);
  // The level is set from outside, so the HUD needs frames to pick it up before it is read.
  hud.Tick(2);
  engine::GameObject* battery = hud.Find("Battery");
  ASSERT_NE(battery, nullptr);
  EXPECT_EQ(battery->activeSelf(), c.level.has_value());
  if (!c.level) return;
  EXPECT_EQ(hud.Find("Battery/LevelText")->GetComponent<engine::Text>()->text, c.text);
  EXPECT_EQ(hud.Find("Battery/Level/FillArea/Fill")->GetComponent<engine::Image>()->color, c.fill);
}

const engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
// The two fractions are 235/255 and 4/255.
const engine::Color kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
const engine::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};

// The levels sit on both sides of each change of colour: 19% is red and 20% yellow, 39% is yellow
// and 40% green. The last case has no level and expects the whole display to be inactive.
INSTANTIATE_TEST_SUITE_P(
    Levels, BatteryDisplay,
    ::testing::Values(BatteryCase{0.19f, "19%", kRed}, BatteryCase{0.20f, "20%", kYellow},
                      BatteryCase{0.39f, "39%", kYellow}, BatteryCase{0.40f, "40%", kGreen},
                      BatteryCase{1.0f, "100%", kGreen}, BatteryCase{std::nullopt, "", kGreen}));

struct MenuCase {
  const char* device;
  // Serves as the pointer state before the menu opens and as the one expected after it closes.
  bool lockedAfterClose;
};

class EscapeMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(EscapeMenu, OpensWithAFreePointerAndClosesAgain) {
  Hud hud(GetParam().device);
  auto& input = engine::Input::Of(hud.app());
  hud.Tick(2);
  engine::GameObject* menu = hud.Find("ExitMenu");
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->activeSelf());
  // Set before the key is tapped, so the menu has a state to restore. On the desktop the pointer
  // goes from locked to free and back to locked; on the handheld it stays free throughout.
  input.SetCursorLocked(GetParam().lockedAfterClose);
  input.Scripted().TapKey(engine::Key::Escape);
  hud.Tick(1);
  EXPECT_TRUE(menu->activeSelf());
  EXPECT_FALSE(input.cursorLocked()) << "the menu needs the pointer";
  input.Scripted().TapKey(engine::Key::Escape, 1);
  hud.Tick(3);
  EXPECT_FALSE(menu->activeSelf());
  EXPECT_EQ(input.cursorLocked(), GetParam().lockedAfterClose);
}

INSTANTIATE_TEST_SUITE_P(Devices, EscapeMenu,
                         ::testing::Values(MenuCase{"desktop", true}, MenuCase{"handheld", false}),
                         [](const auto& info) { return std::string(info.param.device); });

}  // namespace
