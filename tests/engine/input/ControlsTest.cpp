/*
 * Drives an on-screen joystick and a touch look pad with scripted fingers and checks the axes they
 * report. A test builds its control under the fixture's canvas, sends touches through the shared
 * ScriptedInput or through DragTouch, and then reads the control. A queued touch takes effect when
 * a tick reaches its frame, so a tick has to come between a scripted touch and the check on it.
 * Screen y grows downwards while the vertical axis is positive upwards, so expected y values have
 * the opposite sign to the pixel movement.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/input/TouchLookPad.h"
#include "engine/input/VirtualJoystick.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiDriver.h"
#include "tests/engine/ui/UiTestApp.h"

namespace {

using engine::Vec2;
using engine::VirtualJoystick;

class Joystick : public ::testing::Test {
 protected:
  // Stays first: canvas and script are initialised from it, and members are built in declaration
  // order.
  ui_test::UiTestApp ui;
  engine::GameObject& canvas = ui.MakeCanvas();

  // A fixed stick: a 200x200 base centred at canvas (200, 200), screen (200, 520).
  VirtualJoystick& Fixed() {
    // Canvas y counts up from the bottom, so 200 here is 520 down a screen 720 high, the point
    // where the tests press.
    auto& base = ui.Element(canvas, "Stick", {200, 200}, {200, 200}, {0, 0}, {0, 0});
    base.gameObject().AddComponent<engine::Image>();
    auto& knob = ui.Element(base.gameObject(), "Knob", {0, 0}, {80, 80});
    auto& stick = base.gameObject().AddComponent<VirtualJoystick>();
    stick.handle = engine::ObjectRef(&knob.gameObject());
    return stick;
  }

  // A floating or dynamic stick over the left half of the screen.
  VirtualJoystick& Floating(VirtualJoystick::Type type) {
    // The anchors (0, 0) to (0.5, 1) stretch the area, which is why its own size can be zero.
    auto& area = ui.Element(canvas, "Area", {0, 0}, {0, 0}, {0, 0}, {0.5f, 1});
    area.gameObject().AddComponent<engine::Image>().color = {1, 1, 1, 0};
    auto& ring = ui.Element(area.gameObject(), "Ring", {0, 0}, {200, 200});
    // Keeps the ring out of hit tests, so touches go to the area that carries the stick.
    ring.gameObject().AddComponent<engine::Image>().raycastTarget = false;
    auto& stick = area.gameObject().AddComponent<VirtualJoystick>();
    stick.type = type;
    stick.background = engine::ObjectRef(&ring.gameObject());
    // The stick needs a frame to set itself up: the floating test expects the ring to be hidden
    // before a finger has touched.
    ui.app.Tick();
    return stick;
  }

  engine::ScriptedInput& script = engine::Input::Of(ui.app).Scripted();
};

// `to` is the screen pixel where the finger ends up; `axes` is the expected reading with up as
// positive.
struct DragCase {
  std::string name;
  Vec2 to;
  Vec2 axes;
};

class FixedStickDrags : public Joystick, public ::testing::WithParamInterface<DragCase> {};

TEST_P(FixedStickDrags, ReportAxesFromThePull) {
  const auto& c = GetParam();
  auto& stick = Fixed();
  // The last argument keeps the finger down, since letting go would zero the axes before they are
  // read. DragTouch runs the frames itself, so no tick follows.
  engine::DragTouch(ui.app, 0, {200, 520}, c.to, 4, false);
  EXPECT_NEAR(stick.Horizontal(), c.axes.x, 1e-4) << c.name;
  EXPECT_NEAR(stick.Vertical(), c.axes.y, 1e-4) << c.name;
  EXPECT_LE(glm::length(stick.Direction()), 1.0f + 1e-5);
}

// The radius is 100, half the base. (250, 470) is 50 right and 50 up of the centre, giving (0.5,
// 0.5). (400, 320) is (2, 2) before limiting and is shortened to length 1, giving 0.7071 on both
// axes; clamping the axes one by one would give (1, 1).
INSTANTIATE_TEST_SUITE_P(
    Table, FixedStickDrags,
    ::testing::Values(DragCase{"right", {300, 520}, {1, 0}},
                      DragCase{"half_up_right", {250, 470}, {0.5f, 0.5f}},
                      DragCase{"down", {200, 580}, {0, -0.6f}},
                      DragCase{"beyond_the_rim", {400, 520}, {1, 0}},
                      DragCase{"diagonal_beyond", {400, 320}, {0.70710678f, 0.70710678f}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Joystick, ReleasingCentresTheKnobAndZeroesTheAxes) {
  auto& stick = Fixed();
  engine::DragTouch(ui.app, 0, {200, 520}, {250, 520}, 2, false);
  auto* knob = ui.app.Find("Canvas/Stick/Knob")->GetComponent<engine::RectTransform>();
  EXPECT_NEAR(knob->anchoredPosition.x, 50, 1e-3);
  EXPECT_TRUE(stick.held());
  // The release is only queued here; the tick below delivers it and lets the stick reset.
  script.TouchUp(0, {250, 520});
  ui.app.Tick();
  EXPECT_EQ(stick.Direction(), Vec2(0.0f));
  EXPECT_EQ(knob->anchoredPosition, Vec2(0.0f));
  EXPECT_FALSE(stick.held());
}

TEST_F(Joystick, DeadZoneAndAxisOptions) {
  auto& stick = Fixed();
  stick.deadZone = 0.2f;
  stick.axisOptions = VirtualJoystick::AxisOptions::Horizontal;
  engine::DragTouch(ui.app, 0, {200, 520}, {210, 400}, 2, false);  // mostly up: only x counts
  EXPECT_EQ(stick.Direction(), Vec2(0.0f));                        // 0.1 is inside the dead zone
  // 60 of 100 pixels reads as 0.6. The dead zone is a plain cut-off: stretching the rest of the
  // range to start at 0.2 would read 0.5 instead.
  script.TouchMove(0, {260, 400});
  ui.app.Tick();
  EXPECT_NEAR(stick.Horizontal(), 0.6f, 1e-4);
  EXPECT_EQ(stick.Vertical(), 0.0f);
}

TEST_F(Joystick, ASecondFingerDoesNotTakeOverTheStick) {
  auto& stick = Fixed();
  engine::DragTouch(ui.app, 0, {200, 520}, {300, 520}, 2, false);
  // The second finger lands on the base and moves to its left rim a frame later. Had it taken
  // over, the axis would read -1.
  script.TouchDown(1, {150, 520});
  script.TouchMove(1, {100, 520}, 1);
  ui.app.Tick(2);
  EXPECT_NEAR(stick.Horizontal(), 1.0f, 1e-4);
}

TEST_F(Joystick, AFloatingStickAppearsWhereTheFingerGoesDown) {
  auto& stick = Floating(VirtualJoystick::Type::Floating);
  auto* ring = ui.app.Find("Canvas/Area")->transform().Find("Ring");
  ASSERT_NE(ring, nullptr);
  EXPECT_FALSE(ring->gameObject().activeSelf());
  engine::DragTouch(ui.app, 0, {300, 400}, {350, 400}, 2, false);
  EXPECT_TRUE(ring->gameObject().activeSelf());
  // The ring is centred on the point of first touch, not on where the drag ended, so 50 pixels of
  // pull read as 0.5.
  auto center = ring->gameObject().GetComponent<engine::RectTransform>()->ScreenRect().center();
  EXPECT_NEAR(center.x, 300, 1e-3);
  EXPECT_NEAR(center.y, 400, 1e-3);
  EXPECT_NEAR(stick.Horizontal(), 0.5f, 1e-4);
  script.TouchUp(0, {350, 400});
  ui.app.Tick();
  EXPECT_FALSE(ring->gameObject().activeSelf());
  EXPECT_EQ(stick.Direction(), Vec2(0.0f));
}

TEST_F(Joystick, ADynamicStickFollowsAFingerPullingPastTheRim) {
  auto& stick = Floating(VirtualJoystick::Type::Dynamic);
  engine::DragTouch(ui.app, 0, {300, 400}, {600, 400}, 3, false);
  EXPECT_NEAR(stick.Horizontal(), 1.0f, 1e-4);
  auto* ring = ui.app.Find("Canvas/Area")->transform().Find("Ring");
  auto center = ring->gameObject().GetComponent<engine::RectTransform>()->ScreenRect().center();
  EXPECT_NEAR(center.x, 500, 1e-2);  // dragged along: the finger is one radius away
  // Measured from the moved centre: (450 - 500) / 100 = -0.5. A ring left at 300 would still
  // report a full pull to the right.
  script.TouchMove(0, {450, 400});
  ui.app.Tick();
  EXPECT_NEAR(stick.Horizontal(), -0.5f, 1e-3);
}

TEST_F(Joystick, TheLookPadReportsThisFramesMovement) {
  auto& area = ui.Element(canvas, "Look", {0, 0}, {0, 0}, {0.5f, 0}, {1, 1});
  auto& pad = area.gameObject().AddComponent<engine::TouchLookPad>();
  // Movement is divided by this: 10 pixels right and 10 up in one frame give 0.5 on both axes.
  pad.pixelsPerUnit = 20;
  script.TouchDown(2, {900, 300});
  script.TouchMove(2, {910, 290}, 1);
  // The third argument is a delay in frames, so the finger goes down in the first tick, moves in
  // the second, and moves again in the third, by 90 / 20 = 4.5 before clamping.
  script.TouchMove(2, {1000, 290}, 2);
  ui.app.Tick(2);
  EXPECT_NEAR(pad.Horizontal(), 0.5f, 1e-4);
  EXPECT_NEAR(pad.Vertical(), 0.5f, 1e-4);
  ui.app.Tick();
  EXPECT_EQ(pad.Horizontal(), 1.0f);  // clamped
  ui.app.Tick();
  EXPECT_EQ(pad.Horizontal(), 0.0f);  // the finger rests
  EXPECT_TRUE(pad.held());
}

}  // namespace
