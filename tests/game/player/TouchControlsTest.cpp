/*
 * Checks which touch controls are shown for a device, a round state and a stored stick choice, and
 * how those controls reach the input and the character. Build assembles an app from one case:
 * settings and stored choice first, then the round, the input object and the control objects, and
 * last the controller that refers to them. Tests then tick the app and compare which objects are
 * active, or work the stick and jump button directly. The last test uses the same set-up to check
 * that a character is held before the round starts.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Store.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/input/VirtualJoystick.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Button.h"
#include "game/match/GameManager.h"
#include "game/player/InputManager.h"
#include "game/player/JumpButtonUi.h"
#include "game/player/MobileController.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "game/round/Round.h"

namespace game::testing {
namespace {

// Which control objects are switched on. Cases fill it by position, so the order of the fields
// matters to the table below and to Seen.
struct Layout {
  bool panel;
  bool jump;
  bool staticStick;
  bool floatingStick;
};

// The inputs of one set-up and the layout expected from it. Tests that do not compare layouts pass
// an empty name and an empty layout.
struct LayoutCase {
  const char* name;
  std::string device;
  bool spectating;  // the local player is not in the match list
  bool roundStarted;
  std::string stickSetting;  // "" for no stored choice
  Layout expected;
};

class TouchLayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  // Takes the case as an argument and does not call GetParam, so the plain TEST_F tests, which
  // have no parameter, can use it too.
  void Build(const LayoutCase& c) {
    engine::AppOptions options;
    options.clock = std::make_shared<engine::ManualClock>();
    options.logToConsole = false;
    // The device kind has to be in the options before they are moved into the app.
    options.settings.Set(engine::Input::kDeviceKindSetting, c.device);
    auto registry = std::make_shared<engine::ComponentRegistry>();
    engine::RegisterPhysicsComponents(*registry);
    RegisterPlayerComponents(*registry);
    options.registry = registry;
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::AppScope scope(*app_);
    // Stored before the controller exists, so the choice is there when it first looks. An empty
    // setting stores nothing.
    if (!c.stickSetting.empty())
      app_->store().SetString(InputManager::kStickSettingKey, c.stickSetting);
    manager_ = &app_->CreateObject("GameManager").AddComponent<GameManager>();
    manager_->SetEnabled(false);  // holds still; the test moves the App's round on
    auto& round = Round::Of(*app_);
    if (c.spectating) round.UseEntrants({"Alice", "Bob"});
    // Without this step the round stays in its opening phase, which is what the cases before the
    // start need.
    if (c.roundStarted) round.Advance(RoundPhase::IntroFlight);
    input_ = &app_->CreateObject("Input").AddComponent<InputManager>();
    panel_ = &app_->CreateObject("Panel");
    jump_ = &app_->CreateObject("Jump");
    // The jump button hangs under the panel, so a hidden panel hides it too even while its own
    // flag is on.
    jump_->transform().SetParent(&panel_->transform());
    jump_->AddComponent<engine::Button>();
    staticStick_ = &app_->CreateObject("StaticStick");
    staticStick_->AddComponent<engine::VirtualJoystick>();
    floatingStick_ = &app_->CreateObject("FloatingStick");
    floatingStick_->AddComponent<engine::VirtualJoystick>().type =
        engine::VirtualJoystick::Type::Floating;
    engine::GameObject& canvas = app_->CreateObject("Canvas");
    // Kept inactive while the controller is added and its four references are set, so that it
    // starts with them in place when the canvas is switched on.
    canvas.SetActive(false);
    auto& controls = canvas.AddComponent<MobileController>();
    controls.mobileControllerPanel.Set(panel_);
    controls.jumpBtn.Set(jump_);
    controls.staticJoystick.Set(staticStick_);
    controls.dynamicJoystick.Set(floatingStick_);
    controls_ = &controls;
    canvas.SetActive(true);
  }

  Layout Seen() const {
    // Reads each object's own flag and ignores its parents. That is why the desktop case can
    // expect the panel off and the jump button under it on.
    return {panel_->activeSelf(), jump_->activeSelf(), staticStick_->activeSelf(),
            floatingStick_->activeSelf()};
  }

  // Owns the objects that the pointers below refer to.
  std::unique_ptr<engine::App> app_;
  GameManager* manager_ = nullptr;
  InputManager* input_ = nullptr;
  MobileController* controls_ = nullptr;
  engine::GameObject* panel_ = nullptr;
  engine::GameObject* jump_ = nullptr;
  engine::GameObject* staticStick_ = nullptr;
  engine::GameObject* floatingStick_ = nullptr;
};

TEST_P(TouchLayoutTest, ShowsTheControlsTheDeviceAndTheRoundCallFor) {
  const LayoutCase& c = GetParam();
  Build(c);
  app_->Tick(2);
  Layout seen = Seen();
  EXPECT_EQ(seen.panel, c.expected.panel);
  EXPECT_EQ(seen.jump, c.expected.jump);
  EXPECT_EQ(seen.staticStick, c.expected.staticStick);
  EXPECT_EQ(seen.floatingStick, c.expected.floatingStick);
}

// With no stored choice the static stick is used, just as with "Static". On a desktop or before
// the start only the panel is turned off, while a spectator keeps the panel and loses the jump
// button and both sticks.
INSTANTIATE_TEST_SUITE_P(
    Cases, TouchLayoutTest,
    ::testing::Values(
        LayoutCase{"Desktop", "desktop", false, true, "", {false, true, true, false}},
        LayoutCase{
            "HandheldBeforeTheStart", "handheld", false, false, "", {false, true, true, false}},
        LayoutCase{"HandheldRunning", "handheld", false, true, "", {true, true, true, false}},
        LayoutCase{"HandheldFloatingStick",
                   "handheld",
                   false,
                   true,
                   "Floating",
                   {true, true, false, true}},
        LayoutCase{
            "HandheldStaticStick", "handheld", false, true, "Static", {true, true, true, false}},
        LayoutCase{"HandheldSpectator", "handheld", true, true, "", {true, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TouchLayoutTest, OnAHandheldTheSelectedStickDrivesTheAxes) {
  Build(LayoutCase{"", "handheld", false, true, "", {}});
  app_->Tick();
  EXPECT_TRUE(input_->isMobile);
  // Shows that the controller has handed the chosen stick to the input object.
  EXPECT_EQ(input_->staticJoystick.Get(), staticStick_->GetComponent<engine::VirtualJoystick>());
  // Keys do not move a handheld character; the stick's axes do.
  engine::Input::Of(*app_).Scripted().PressKey(engine::Key::W);
  app_->Tick();
  EXPECT_EQ(input_->Vertical(), 0.0f);
  // Written straight to the axis value, so the check covers the reading of the axis and not the
  // stick's own handling of touches.
  input_->vertical_JS = 0.5f;
  EXPECT_EQ(input_->Vertical(), 0.5f);
}

TEST_F(TouchLayoutTest, DeactiveUiHidesTheMovementControls) {
  Build(LayoutCase{"", "handheld", false, true, "", {}});
  app_->Tick();
  {
    engine::AppScope scope(*app_);
    // The controls start out shown for a running round, apart from the floating stick, so the jump
    // button and static stick really have to change here.
    controls_->DeactiveUi();
  }
  EXPECT_FALSE(jump_->activeSelf());
  EXPECT_FALSE(staticStick_->activeSelf());
  EXPECT_FALSE(floatingStick_->activeSelf());
}

TEST_F(TouchLayoutTest, TheJumpButtonJumpsTheLocalCharacterAndTheHoldIsKept) {
  Build(LayoutCase{"", "handheld", false, true, "", {}});
  PlayerMovement* movement = nullptr;
  JumpButtonUi* button = nullptr;
  {
    engine::AppScope scope(*app_);
    engine::GameObject& character = app_->CreateObject("Player");
    // The character is created and tagged before the button component is added, so it is already
    // there when the button looks for the local player.
    character.SetTag("Player");
    character.AddComponent<engine::CapsuleCollider>();
    character.AddComponent<engine::Rigidbody>();
    movement = &character.AddComponent<PlayerMovement>();
    button = &jump_->AddComponent<JumpButtonUi>();
  }
  app_->Tick();
  EXPECT_TRUE(button->playerMovement.Get() == movement);
  {
    engine::AppScope scope(*app_);
    // After this call the button must have exactly one listener; a second would make one press act
    // twice.
    controls_->FindJumpButton();
  }
  EXPECT_EQ(jump_->GetComponent<engine::Button>()->onClick.Count(), 1u);
  // The handlers are called directly with a default event, so no pointer position or screen layout
  // is involved.
  engine::PointerEventData data;
  button->OnPointerDown(data);
  EXPECT_TRUE(button->isHolding);
  button->OnPointerUp(data);
  EXPECT_FALSE(button->isHolding);
}

// The round controller's hold: before "GOOO!" the character may not move and its body is still.
TEST_F(TouchLayoutTest, ACharacterIsHeldWhileTheRoundHasNotStarted) {
  Build(LayoutCase{"", "desktop", false, false, "", {}});
  engine::Rigidbody* body = nullptr;
  PlayerMovement* movement = nullptr;
  {
    engine::AppScope scope(*app_);
    // Build adds no physics service, so this test adds one before it creates the body.
    app_->AddService(std::make_unique<engine::Physics>(*app_));
    engine::GameObject& character = app_->CreateObject("Player");
    character.AddComponent<engine::CapsuleCollider>();
    body = &character.AddComponent<engine::Rigidbody>();
    movement = &character.AddComponent<PlayerMovement>();
  }
  // Makes sure the round is still before its start, since the hold checked below depends on it.
  // The state can be read although the manager component is disabled.
  ASSERT_EQ(manager_->state(), GameManager::RoundState::Arriving);
  app_->Tick(3);
  EXPECT_FALSE(movement->canMove);
  // A kinematic body is not moved by gravity or contacts, so the character stays where it was
  // placed.
  EXPECT_TRUE(body->isKinematic());
}

}  // namespace
}  // namespace game::testing
