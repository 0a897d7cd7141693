/*
 * Checks the flat list of items that BuildUiDrawList makes from an app's canvases, without
 * rendering anything. Two tests build elements, take the list and look at its order, clip
 * rectangles, colours and focus outline. The last one clicks in one of two live apps instead, to
 * show that they do not share input or listeners.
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
#include "engine/ui/UiDrawList.h"
#include "engine/ui/UiDriver.h"
#include "tests/engine/ui/UiTestApp.h"

namespace {

using engine::UiDrawItem;

TEST(DrawList, ItemsComeInDrawingOrderWithGroupAlphaAndMasks) {
  ui_test::UiTestApp ui;
  // Creation order is the reverse of drawing order here, so only the second argument can put Back
  // ahead of Front.
  auto& front = ui.MakeCanvas("Front", 5);
  auto& back = ui.MakeCanvas("Back", 0);
  auto& frontImage = ui.Element(front, "Top", {0, 0}, {100, 100});
  frontImage.gameObject().AddComponent<engine::Image>().sprite = "crown";
  auto& panel = ui.Element(back, "Panel", {0, 0}, {200, 100});  // x 540..740
  panel.gameObject().AddComponent<engine::RectMask2D>();
  // This alpha is multiplied into what lies below the panel: into the bar's item colour, 1 * 0.5,
  // and into the colour of the label's text run.
  panel.gameObject().AddComponent<engine::CanvasGroup>().alpha = 0.5f;
  auto& bar = ui.Element(panel.gameObject(), "Bar", {0, 0}, {400, 20});
  auto& image = bar.gameObject().AddComponent<engine::Image>();
  image.type = engine::Image::Type::Filled;
  image.fillAmount = 0.25f;
  auto& label = ui.Element(panel.gameObject(), "Label", {0, 0}, {100, 20});
  label.gameObject().AddComponent<engine::Text>().text = "<color=red>3</color>";
  auto& hidden = ui.Element(panel.gameObject(), "Far", {1000, 0}, {10, 10});
  hidden.gameObject().AddComponent<engine::Image>();  // entirely outside the mask
  auto& clear = ui.Element(back, "Clear", {0, 0}, {10, 10});
  clear.gameObject().AddComponent<engine::Image>().color = {1, 1, 1, 0};

  auto items = engine::BuildUiDrawList(ui.app);
  // Bar, Label, Far and Top. The panel has nothing of its own to draw and the fully transparent
  // image gives no item, while Far stays in the list although the mask hides it.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].object->name(), "Bar");  // the back canvas first
  EXPECT_EQ(items[1].object->name(), "Label");
  EXPECT_EQ(items[2].object->name(), "Far");
  EXPECT_EQ(items[3].object->name(), "Top");
  EXPECT_EQ(items[3].sprite, "crown");
  // Has to be an ASSERT, because the lines after it dereference clip.
  ASSERT_TRUE(items[0].clip);
  EXPECT_FLOAT_EQ(items[0].clip->x, 540);
  EXPECT_FLOAT_EQ(items[0].clip->width, 200);
  EXPECT_FLOAT_EQ(items[0].color.w, 0.5f);
  EXPECT_FLOAT_EQ(items[0].visibleRect.width, 100);  // a quarter of the 400 wide bar
  ASSERT_EQ(items[1].kind, UiDrawItem::Kind::Text);
  ASSERT_EQ(items[1].runs.size(), 1u);
  EXPECT_FLOAT_EQ(items[1].runs[0].style.color.x, 1.0f);
  EXPECT_FLOAT_EQ(items[1].runs[0].style.color.w, 0.5f);
}

TEST(DrawList, TheFocusedElementHasAWhiteOutlineAndOnlyIt) {
  ui_test::UiTestApp ui;
  auto& canvas = ui.MakeCanvas("Canvas", 0);
  auto& field = ui.Element(canvas, "Field", {0, 0}, {200, 50});
  field.gameObject().AddComponent<engine::Image>().color = {0.2f, 0.2f, 0.2f, 1};
  field.gameObject().AddComponent<engine::Button>();
  auto& other = ui.Element(canvas, "Other", {0, 100}, {200, 50});
  other.gameObject().AddComponent<engine::Image>();
  other.gameObject().AddComponent<engine::Button>();
  ASSERT_EQ(engine::BuildUiDrawList(ui.app).size(), 2u) << "nothing focused, no outline";

  engine::EventSystem::Of(ui.app).SetSelected(&field.gameObject());
  auto items = engine::BuildUiDrawList(ui.app);
  // Field, the four sides of its outline, then Other: the outline follows its element directly and
  // comes before later elements.
  ASSERT_EQ(items.size(), 6u);
  const engine::Rect& box = items[0].rect;
  float left = box.x, right = box.x + box.width, top = box.y, bottom = box.y + box.height;
  for (size_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(items[i].object, &field.gameObject());
    EXPECT_EQ(items[i].color, engine::kWhite);
    const engine::Rect& r = items[i].rect;
    // Each side lies just outside the element, none over it.
    bool outside = r.x + r.width <= left || r.x >= right || r.y + r.height <= top || r.y >= bottom;
    EXPECT_TRUE(outside) << i;
    // A side without area could pass the check above and still draw nothing.
    EXPECT_GT(std::min(r.width, r.height), 0.0f);
  }
  EXPECT_EQ(items[5].object, &other.gameObject());
}

TEST(DrawList, TwoAppsKeepTheirOwnUi) {
  ui_test::UiTestApp a;
  ui_test::UiTestApp b;
  int clicksA = 0, clicksB = 0;
  for (auto* ui : {&a, &b}) {
    auto& canvas = ui->MakeCanvas();
    auto& rt = ui->Element(canvas, "Play", {0, 0}, {200, 80});
    rt.gameObject().AddComponent<engine::Image>();
    // ui is captured by value because the loop variable is gone by the time of the click; the
    // counters are captured by reference.
    rt.gameObject().AddComponent<engine::Button>().onClick.AddListener(
        [&, ui] { ++(ui == &a ? clicksA : clicksB); });
  }
  {
    engine::AppScope scope(a.app);
    EXPECT_TRUE(engine::ClickButton(a.app, "Canvas/Play"));
  }
  // The scope on a has ended by now. b gets frames of its own, so a click that had leaked into its
  // input would show up in clicksB.
  b.app.Tick(2);
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);
}

}  // namespace
