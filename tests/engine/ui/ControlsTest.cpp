/*
 * Drives toggles, a slider, input fields and a scroll view with simulated clicks, drags, keys and
 * wheel turns, then checks both their state and the events they raised. Controls gives each test a
 * new app and canvas, and Scrolling adds a ready-made view; the input field table builds its own
 * app for each row. Elements are created first, wired together through ObjectRef, and then reached
 * by screen position or by a path such as Canvas/Group/T0. Pointer positions are pixels on a
 * 1280x720 screen, with y counted from the top.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UiDriver.h"
#include "tests/engine/ui/UiTestApp.h"

namespace {

using engine::Vec2;

class Controls : public ::testing::Test {
 protected:
  ui_test::UiTestApp ui;
  // Initialised from ui, so it has to be declared after it: members are set up in declaration
  // order.
  engine::GameObject& canvas = ui.MakeCanvas();
};

TEST_F(Controls, TogglesInAGroupTurnEachOtherOff) {
  auto& groupObject = ui.Element(canvas, "Group", {0, 0}, {600, 100});
  auto& group = groupObject.gameObject().AddComponent<engine::ToggleGroup>();
  std::vector<engine::Toggle*> toggles;
  std::vector<std::string> changes;
  for (int i = 0; i < 3; ++i) {
    auto& rt = ui.Element(groupObject.gameObject(), "T" + std::to_string(i),
                          {-200.0f + 200.0f * i, 0}, {100, 100});
    rt.gameObject().AddComponent<engine::Image>();
    auto& check = ui.Element(rt.gameObject(), "Check", {0, 0}, {20, 20});
    auto& toggle = rt.gameObject().AddComponent<engine::Toggle>();
    toggle.group = engine::ObjectRef(&groupObject.gameObject());
    toggle.graphic = engine::ObjectRef(&check.gameObject());
    // Records "2+" when toggle 2 goes on and "2-" when it goes off, in one shared list, so that
    // the order across toggles can be checked. i is captured by value because it changes and ends
    // with the loop.
    toggle.onValueChanged.AddListener(
        [&changes, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
    toggles.push_back(&toggle);
  }
  ui.app.Tick();
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Group/T0"));
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Group/T2"));
  EXPECT_FALSE(toggles[0]->isOn());
  EXPECT_TRUE(toggles[2]->isOn());
  EXPECT_EQ(group.ActiveToggle(), toggles[2]);
  EXPECT_FALSE(ui.app.Find("Canvas/Group/T0/Check"));  // the check mark of an off toggle is hidden
  // The one toggle on stays on when the group must keep one.
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Group/T2"));
  EXPECT_TRUE(toggles[2]->isOn());
  group.allowSwitchOff = true;
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Group/T2"));
  EXPECT_FALSE(toggles[2]->isOn());
  // Clicking T2 switches T0 off before T2 reports itself on, hence "0-" ahead of "2+". The click
  // that the group refused leaves no entry; only the one after allowSwitchOff gives "2-".
  EXPECT_EQ(changes, (std::vector<std::string>{"0+", "0-", "2+", "2-"}));
}

TEST_F(Controls, ASliderFollowsThePointerAndPlacesItsFill) {
  auto& rt = ui.Element(canvas, "Volume", {0, 0}, {400, 40});  // x 440..840
  rt.gameObject().AddComponent<engine::Image>();
  // Stretched anchors with zero size make the fill as large as the slider. The slider then moves
  // anchorMax.x to the value's share of the range.
  auto& fill = ui.Element(rt.gameObject(), "Fill", {0, 0}, {0, 0}, {0, 0}, {1, 1});
  auto& slider = rt.gameObject().AddComponent<engine::Slider>();
  slider.fillRect = engine::ObjectRef(&fill.gameObject());
  slider.minValue = 0;
  slider.maxValue = 10;
  slider.wholeNumbers = true;
  std::vector<float> seen;
  slider.onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  engine::ClickAt(ui.app, {740, 360});  // 75 % along: 7.5 rounds to 8
  EXPECT_FLOAT_EQ(slider.value(), 8);
  engine::DragTouch(ui.app, 1, {740, 360}, {300, 360});  // dragged past the left end
  EXPECT_FLOAT_EQ(slider.value(), 0);
  EXPECT_FLOAT_EQ(fill.anchorMax.x, 0.0f);
  // (5 - 0) / (10 - 0) = 0.5, so the fill covers 200 of the slider's 400 units.
  slider.SetValue(5);
  EXPECT_FLOAT_EQ(fill.anchorMax.x, 0.5f);
  EXPECT_NEAR(fill.CanvasRect().width, 200, 1e-3);
  // A value out of range is clamped to maxValue, and the listener hears the clamped 10, not 99.
  slider.SetValue(99);
  EXPECT_FLOAT_EQ(slider.value(), 10);
  EXPECT_EQ(seen.front(), 8);
  EXPECT_EQ(seen.back(), 10);
}

// One row of the table: typed goes in through TypeInto, text is what the field must then hold, and
// shown is what its label must display. A limit of 0 means no limit. In the rows below the last
// two differ only for Password and Pin, which mask the label but not the stored text.
struct FieldCase {
  std::string name;
  engine::InputField::ContentType type;
  int limit;
  std::string typed;
  std::string text;
  std::string shown;
};

class FieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldTable, KeepsWhatTheContentTypeAllows) {
  const auto& c = GetParam();
  ui_test::UiTestApp ui;
  auto& canvas = ui.MakeCanvas();
  auto& rt = ui.Element(canvas, "Field", {0, 0}, {300, 50});
  rt.gameObject().AddComponent<engine::Image>();
  auto& label = ui.Element(rt.gameObject(), "Label", {0, 0}, {0, 0}, {0, 0}, {1, 1});
  auto& shown = label.gameObject().AddComponent<engine::Text>();
  // The label is stretched over the whole field, so it is kept out of pointer hits and the field
  // below remains the target.
  shown.raycastTarget = false;
  auto& field = rt.gameObject().AddComponent<engine::InputField>();
  field.contentType = c.type;
  field.characterLimit = c.limit;
  field.textComponent = engine::ObjectRef(&label.gameObject());
  ASSERT_TRUE(engine::TypeInto(ui.app, "Canvas/Field", c.typed));
  EXPECT_EQ(field.text(), c.text);
  EXPECT_EQ(shown.text, c.shown);
}

using CT = engine::InputField::ContentType;
// The limit counts kept characters, not bytes or keystrokes: the accented e is two bytes but one
// character, so a limit of 4 keeps five bytes, and the rejected letter in the pin row uses up no
// place. An integer field takes a minus only at the front and keeps leading zeros, as room_code
// needs. The decimal row drops the second point, and the name row corrects the case of each word
// and drops the doubled space.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldTable,
    ::testing::Values(FieldCase{"standard", CT::Standard, 0, "Hello, world!", "Hello, world!",
                                "Hello, world!"},
                      FieldCase{"limit_counts_characters", CT::Standard, 4, "h\xC3\xA9llo",
                                "h\xC3\xA9ll", "h\xC3\xA9ll"},
                      FieldCase{"integer", CT::IntegerNumber, 0, "-12a3-4", "-1234", "-1234"},
                      FieldCase{"decimal", CT::DecimalNumber, 0, "3.1.4x", "3.14", "3.14"},
                      FieldCase{"alphanumeric", CT::Alphanumeric, 0, "ab_c 12!", "abc12", "abc12"},
                      FieldCase{"name", CT::Name, 0, "jOHN  smith", "John Smith", "John Smith"},
                      FieldCase{"email", CT::EmailAddress, 0, "a..b@@c.d", "a.b@c.d", "a.b@c.d"},
                      FieldCase{"password", CT::Password, 0, "s3cret", "s3cret", "******"},
                      FieldCase{"pin", CT::Pin, 5, "12a345678", "12345", "*****"},
                      FieldCase{"room_code", CT::IntegerNumber, 5, "0123456", "01234", "01234"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Controls, AFieldSubmitsOnReturnAndEndsOnFocusLoss) {
  auto& rt = ui.Element(canvas, "Field", {0, 100}, {300, 50});
  rt.gameObject().AddComponent<engine::Image>();
  auto& field = rt.gameObject().AddComponent<engine::InputField>();
  auto& other = ui.Element(canvas, "Elsewhere", {0, -200}, {100, 50});
  other.gameObject().AddComponent<engine::Image>();
  std::vector<std::string> events;
  field.onSubmit.AddListener([&](const std::string& t) { events.push_back("submit:" + t); });
  field.onEndEdit.AddListener([&](const std::string& t) { events.push_back("end:" + t); });
  ASSERT_TRUE(engine::TypeInto(ui.app, "Canvas/Field", "abc"));
  EXPECT_TRUE(field.isFocused());
  auto& script = engine::Input::Of(ui.app).Scripted();
  script.TapKey(engine::Key::Backspace);
  script.TapKey(engine::Key::Return, 2);
  ui.app.Tick(4);
  // Return submits first and ends the edit second. Both events carry the text as Backspace left
  // it.
  EXPECT_EQ(events, (std::vector<std::string>{"submit:ab", "end:ab"}));
  EXPECT_FALSE(field.isFocused());
  script.TypeText("zzz");  // not focused any more: ignored
  ui.app.Tick();
  EXPECT_EQ(field.text(), "ab");
  // TypeInto adds to the text already there: "ab" and "c" make "abc".
  ASSERT_TRUE(engine::TypeInto(ui.app, "Canvas/Field", "c"));
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/Elsewhere"));
  EXPECT_EQ(events.back(), "end:abc");
  // Elsewhere has an Image but no control to select, so clicking it leaves nothing selected.
  EXPECT_EQ(engine::EventSystem::Of(ui.app).selected(), nullptr);
}

// Adds a vertical scroll view with one clickable row. The content is 1000 tall and the view 300,
// so the scroll offset runs from 0 to 700. The pointers are filled in by SetUp and refer to
// objects that belong to ui.
class Scrolling : public Controls {
 protected:
  void SetUp() override {
    // A 200x300 view (540..740 x 210..510) on content 200x1000 hanging from its top edge.
    auto& view = ui.Element(canvas, "View", {0, 0}, {200, 300});
    view.gameObject().AddComponent<engine::Image>();
    content = &ui.Element(view.gameObject(), "Content", {0, 0}, {0, 1000}, {0, 1}, {1, 1});
    // With the pivot on the top edge, anchoredPosition.y is the scroll offset itself: 0 at the
    // top, growing as the content moves up.
    content->pivot = {0.5f, 1};
    // Hangs from the top centre of the content with its middle 50 lower, so the 60 tall row covers
    // screen y 230..290 before any scrolling.
    auto& rowRt =
        ui.Element(content->gameObject(), "Row", {0, -50}, {180, 60}, {0.5f, 1}, {0.5f, 1});
    rowRt.gameObject().AddComponent<engine::Image>();
    row = &rowRt.gameObject().AddComponent<engine::Button>();
    row->onClick.AddListener([this] { ++rowClicks; });
    scroll = &view.gameObject().AddComponent<engine::ScrollRect>();
    scroll->content = engine::ObjectRef(&content->gameObject());
    scroll->horizontal = false;
    ui.app.Tick();
  }
  engine::RectTransform* content = nullptr;
  engine::Button* row = nullptr;
  engine::ScrollRect* scroll = nullptr;
  int rowClicks = 0;
};

TEST_F(Scrolling, DraggingMovesTheContentWithinItsBounds) {
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4);  // at the top
  // Dragging up by 140 pixels shows what lies below; starting on the row does not click it.
  engine::DragTouch(ui.app, 0, {640, 260}, {640, 120});
  EXPECT_NEAR(content->anchoredPosition.y, 140, 1e-3);
  EXPECT_EQ(rowClicks, 0);
  // 1 is the top and 0 the bottom, so an offset of 140 out of 700 reads as 0.8.
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f - 140.0f / 700.0f, 1e-4);
  // Pulling down past the top edge stops at the top.
  engine::DragTouch(ui.app, 0, {640, 300}, {640, 700});
  EXPECT_NEAR(content->anchoredPosition.y, 0, 1e-3);
  // 2500 pixels of drag are more than the content can move, so the offset stops at 700.
  engine::DragTouch(ui.app, 0, {640, 500}, {640, -2000});
  EXPECT_NEAR(content->anchoredPosition.y, 700, 1e-3);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-4);
}

TEST_F(Scrolling, TheWheelScrollsAndATapStillClicksARow) {
  auto& script = engine::Input::Of(ui.app).Scripted();
  script.MoveMouse({640, 300});
  script.Scroll(-2);  // wheel down: the content goes up
  ui.app.Tick(2);
  // A scroll of -2 moves the content by 40, so one step is 20 units with the settings used here.
  EXPECT_NEAR(content->anchoredPosition.y, 40, 1e-3);
  // At offset 40 the row spans 190..250 and sticks out above the view, which starts at 210. Going
  // back to the top puts it wholly inside before the click.
  scroll->SetNormalizedPosition({0, 1});
  EXPECT_NEAR(content->anchoredPosition.y, 0, 1e-3);
  EXPECT_TRUE(engine::ClickButton(ui.app, "Canvas/View/Content/Row"));
  EXPECT_EQ(rowClicks, 1);
}

}  // namespace
