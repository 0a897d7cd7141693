/*
 * Sends clicks, touches and key taps through the UI of a 1280 by 720 test app and checks which
 * button receives them. A test builds elements on a canvas, aims a pointer at a screen point or at
 * an element named by path, then reads the clicks list, which the button callbacks fill. An
 * element at position {0, 0} with centre anchors has its middle at {640, 360}, the point most
 * pointer events aim at. Scripted input is queued first and plays out as frames are ticked.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDriver.h"
#include "tests/engine/ui/UiTestApp.h"

namespace {

using engine::Button;
using engine::Vec2;

class Routing : public ::testing::Test {
 protected:
  ui_test::UiTestApp ui;
  // Initialised from ui, so it has to stay declared after it.
  engine::GameObject& canvas = ui.MakeCanvas();

  Button& MakeButton(engine::GameObject& parent, const std::string& name, Vec2 position,
                     Vec2 size = {200, 80}) {
    auto& rt = ui.Element(parent, name, position, size);
    rt.gameObject().AddComponent<engine::Image>();
    auto& button = rt.gameObject().AddComponent<Button>();
    // The name is copied into the callback because the parameter may refer to a temporary string
    // that is gone once MakeButton returns.
    button.onClick.AddListener([this, name] { clicks.push_back(name); });
    return button;
  }

  // Names in the order clicked, repeats included, so comparing the whole list also catches a
  // button that fires twice.
  std::vector<std::string> clicks;
};

TEST_F(Routing, AClickByPathReachesTheButton) {
  auto& panel = ui.Element(canvas, "Panel", {0, 0}, {600, 400});
  MakeButton(panel.gameObject(), "Play", {0, 0});
  // At 80 high, Play spans -40 to 40 and Quit -160 to -80, so neither covers the other's centre.
  MakeButton(panel.gameObject(), "Quit", {0, -120});
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Panel/Play"));
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Panel/Quit"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play", "Quit"}));
  EXPECT_FALSE(engine::ClickButton(ui.app, "Canvas/Panel/Missing"));
}

TEST_F(Routing, OnlyTheTopMostButtonIsClicked) {
  // Below spans x 540 to 740 and Above 590 to 790, so 640 lies in both and 560 in Below alone.
  MakeButton(canvas, "Below", {0, 0});
  MakeButton(canvas, "Above", {50, 0});  // later sibling: drawn over the first
  engine::ClickAt(ui.app, {640, 360});   // where they overlap
  EXPECT_EQ(clicks, (std::vector<std::string>{"Above"}));
  engine::ClickAt(ui.app, {560, 360});  // only the lower one is there
  EXPECT_EQ(clicks, (std::vector<std::string>{"Above", "Below"}));
}

TEST_F(Routing, AHigherSortingOrderCanvasLiesOnTopWhateverItsPlaceInTheScene) {
  // Front is created before Back, so scene order alone would put Back on top; only the sorting
  // order of 10 against 0 lets Front win.
  auto& front = ui.MakeCanvas("Front", 10);
  auto& back = ui.MakeCanvas("Back", 0);
  MakeButton(front, "FrontButton", {0, 0});
  MakeButton(back, "BackButton", {0, 0});
  MakeButton(canvas, "FirstCanvasButton", {0, 0});
  engine::ClickAt(ui.app, {640, 360});
  EXPECT_EQ(clicks, (std::vector<std::string>{"FrontButton"}));
}

TEST_F(Routing, ABlockingGroupStopsTheClickAndDisablesItsControls) {
  MakeButton(canvas, "Play", {0, 0});
  // Anchors from {0, 0} to {1, 1} with a zero size stretch the overlay over the whole canvas.
  auto& overlay = ui.Element(canvas, "Overlay", {0, 0}, {0, 0}, {0, 0}, {1, 1});
  overlay.gameObject().AddComponent<engine::Image>();
  auto& group = overlay.gameObject().AddComponent<engine::CanvasGroup>();
  group.interactable = false;
  group.blocksRaycasts = true;
  MakeButton(overlay.gameObject(), "Inside", {0, 0});
  // True although no callback runs, so the return value doesn't prove a press; the clicks list
  // does.
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Play"));
  EXPECT_TRUE(clicks.empty());  // the overlay's button is hit, but the group makes it unusable

  group.blocksRaycasts = false;  // the overlay lets pointers through to what lies beneath
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Play"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play"}));
}

TEST_F(Routing, AnUninteractableButtonDoesNotPassTheClickOn) {
  MakeButton(canvas, "Below", {0, 0});
  // Off is the later sibling at the same place, so it takes the hit and Below has to stay
  // unclicked.
  MakeButton(canvas, "Off", {0, 0}).interactable = false;
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Off"));
  EXPECT_TRUE(clicks.empty());
}

TEST_F(Routing, PressAndReleaseMustBothLandOnTheButton) {
  auto& button = MakeButton(canvas, "Play", {0, 0});
  int downs = 0, ups = 0;
  button.onPointerDown.AddListener([&] { ++downs; });
  button.onPointerUp.AddListener([&] { ++ups; });
  auto& script = engine::Input::Of(ui.app).Scripted();
  script.MouseDown({640, 360});
  // The last argument is the frame offset: press at 0, move at 1, release at 2, which is why three
  // ticks are needed. The release point is outside the button, whose x range is 540 to 740.
  script.MoveMouse({1000, 100}, 1);
  script.MouseUp({1000, 100}, 0, 2);
  ui.app.Tick(3);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(downs, 1);
  // The button that took the press still hears the release, even though the pointer has left it
  // and no click results.
  EXPECT_EQ(ups, 1);
}

TEST_F(Routing, ALabelInsideAButtonPassesTheClickUp) {
  auto& button = MakeButton(canvas, "Play", {0, 0});
  auto& label = ui.Element(button.gameObject(), "Label", {0, 0}, {0, 0}, {0, 0}, {1, 1});
  label.gameObject().AddComponent<engine::Text>().text = "PLAY";
  // The raycast reports the label, not the button, so the click below has to climb to the parent
  // to find its handler.
  EXPECT_EQ(engine::EventSystem::Of(ui.app).Raycast({640, 360}), &label.gameObject());
  engine::ClickAt(ui.app, {640, 360});
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play"}));
}

TEST_F(Routing, TouchesClickToo) {
  MakeButton(canvas, "Play", {0, 0});
  auto& script = engine::Input::Of(ui.app).Scripted();
  script.TouchDown(3, {640, 360});
  // The finger drifts by 5 and 2 pixels between touch and release but stays on the button, so it
  // still counts as a click.
  script.TouchUp(3, {645, 362}, 1);
  ui.app.Tick(2);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play"}));
}

TEST_F(Routing, AMaskHidesWhatLiesOutsideIt) {
  // The mask spans x 590 to 690 and the button 440 to 840; 780 is therefore on the button but
  // clipped away.
  auto& view = ui.Element(canvas, "View", {0, 0}, {100, 100});
  view.gameObject().AddComponent<engine::RectMask2D>();
  MakeButton(view.gameObject(), "Wide", {0, 0}, {400, 40});
  auto& events = engine::EventSystem::Of(ui.app);
  EXPECT_NE(events.Raycast({640, 360}), nullptr);
  EXPECT_EQ(events.Raycast({780, 360}), nullptr);  // on the button, outside the mask
}

TEST_F(Routing, InactiveAndHiddenElementsCatchNothing) {
  auto& button = MakeButton(canvas, "Play", {0, 0});
  button.gameObject().SetActive(false);
  engine::ClickAt(ui.app, {640, 360});
  // An inactive target gives false, unlike a blocked or uninteractable one, which gives true
  // without a click.
  EXPECT_FALSE(engine::ClickButton(ui.app, "Canvas/Play"));
  button.gameObject().SetActive(true);
  // The button itself is active again here, so this step checks that an inactive ancestor is
  // enough to hide it.
  canvas.SetActive(false);
  engine::ClickAt(ui.app, {640, 360});
  EXPECT_TRUE(clicks.empty());
}

TEST_F(Routing, TabMovesFocusAndReturnPressesTheFocusedButton) {
  MakeButton(canvas, "One", {0, 100});
  MakeButton(canvas, "Two", {0, -100});
  auto& script = engine::Input::Of(ui.app).Scripted();
  // The taps start at frames 0, 2 and 4, and six ticks play them all: the first Tab selects One,
  // the second Two, and Return presses Two.
  script.TapKey(engine::Key::Tab);
  script.TapKey(engine::Key::Tab, 2);
  script.TapKey(engine::Key::Return, 4);
  ui.app.Tick(6);
  EXPECT_EQ(engine::EventSystem::Of(ui.app).selected()->name(), "Two");
  EXPECT_EQ(clicks, (std::vector<std::string>{"Two"}));
}

}  // namespace
