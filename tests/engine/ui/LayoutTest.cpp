/*
 * Checks where elements end up under anchors, canvas scaling, layout groups and content fitting,
 * each time against fixed expected numbers. Canvas rectangles give the lower left corner with y
 * pointing up, while screen rectangles count y from the top; the canvas is 1280x720 except in the
 * scaler table. Anchors and scaling are table-driven. The LayoutGroups tests set up a group, add
 * children, call Layout and only then read the positions.
 */
#include <gtest/gtest.h>

#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/engine/ui/UiTestApp.h"

namespace {

using engine::Rect;
using engine::Vec2;

// Allows 0.001 of difference, as the rectangles come from float arithmetic. what tells which case
// or child failed.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

struct AnchorCase {
  std::string name;
  Vec2 anchorMin, anchorMax, pivot, position, size;
  Rect canvasRect;
};

class Anchors : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(Anchors, PlaceTheElementInItsParent) {
  const auto& c = GetParam();
  ui_test::UiTestApp ui;
  auto& canvas = ui.MakeCanvas();
  auto& rt = ui.Element(canvas, "E", c.position, c.size, c.anchorMin, c.anchorMax);
  rt.pivot = c.pivot;
  ExpectRect(rt.CanvasRect(), c.canvasRect, c.name);
  // Screen rectangles count y from the top edge.
  Rect screen = rt.ScreenRect();
  // For lower_left_offset this is 720 - 20 - 50 = 650 from the top.
  EXPECT_NEAR(screen.y, 720.0f - c.canvasRect.y - c.canvasRect.height, 1e-3) << c.name;
}

// The size is added to the span between the anchors, and the pivot is the point of the element
// that position places. So stretch_with_margin is 1280 - 20 = 1260 wide with 10 free on each side,
// and upper_right_corner has its own corner at (1275, 715), which puts its lower left at (1235,
// 675). In pivot_offsets_position the upper left corner sits on the centre (640, 360), so the
// bottom is at 360 - 50 = 310.
INSTANTIATE_TEST_SUITE_P(
    Table, Anchors,
    ::testing::Values(
        AnchorCase{
            "centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {590, 335, 100, 50}},
        AnchorCase{
            "lower_left_offset", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        AnchorCase{"stretch_with_margin",
                   {0, 0},
                   {1, 1},
                   {.5f, .5f},
                   {0, 0},
                   {-20, -20},
                   {10, 10, 1260, 700}},
        AnchorCase{
            "upper_right_corner", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {40, 40}, {1235, 675, 40, 40}},
        AnchorCase{"top_bar", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 80}, {0, 640, 1280, 80}},
        AnchorCase{"pivot_offsets_position",
                   {.5f, .5f},
                   {.5f, .5f},
                   {0, 1},
                   {0, 0},
                   {100, 50},
                   {640, 310, 100, 50}}),
    [](const auto& info) { return info.param.name; });

// A plain TEST, so it uses nothing from the fixture class of the same name, and it is listed apart
// from the Table/Anchors cases.
TEST(Anchors, ChildrenFollowTheirParentAndItsScale) {
  ui_test::UiTestApp ui;
  auto& canvas = ui.MakeCanvas();
  auto& panel = ui.Element(canvas, "Panel", {0, 0}, {200, 100});
  panel.gameObject().transform().SetLocalScale({2, 2, 1});
  // The parent's scale applies to the child's size as well: 20x10 becomes 40x20, and with its
  // upper right corner at (840, 460) the lower left lies at (800, 440).
  auto& child = ui.Element(panel.gameObject(), "Child", {0, 0}, {20, 10}, {1, 1}, {1, 1});
  child.pivot = {1, 1};
  // The panel covers 440..840 x 260..460 once doubled; the child hangs from its upper right.
  ExpectRect(panel.CanvasRect(), {440, 260, 400, 200}, "panel");
  ExpectRect(child.CanvasRect(), {800, 440, 40, 20}, "child");
}

// A match of 0 follows the width, 1 the height, and values between blend the two. factor is the
// expected number of screen pixels for one canvas unit.
struct ScalerCase {
  std::string name;
  int width, height;
  float match;
  float factor;
};

class Scaler : public ::testing::TestWithParam<ScalerCase> {};

TEST_P(Scaler, FitsTheReferenceResolution) {
  const auto& c = GetParam();
  ui_test::UiTestApp ui(c.width, c.height);
  auto& canvasObject = ui.MakeCanvas();
  auto& scaler = canvasObject.AddComponent<engine::CanvasScaler>();
  scaler.referenceResolution = {1280, 720};
  scaler.matchWidthOrHeight = c.match;
  auto* canvas = canvasObject.GetComponent<engine::Canvas>();
  EXPECT_NEAR(canvas->scaleFactor(), c.factor, 1e-4) << c.name;
  // The canvas measures the screen in scaled units: for wide_match_width, 1440 / 1.125 = 1280.
  EXPECT_NEAR(canvas->size().x, c.width / c.factor, 1e-2) << c.name;
  auto& rt = ui.Element(canvasObject, "E", {0, 0}, {100, 50});
  // A centred element keeps its reference size times the factor on screen.
  EXPECT_NEAR(rt.ScreenRect().width, 100 * c.factor, 1e-3) << c.name;
  EXPECT_NEAR(rt.ScreenRect().center().x, c.width / 2.0f, 1e-3) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Scaler,
                         ::testing::Values(ScalerCase{"same_size", 1280, 720, 0, 1},
                                           ScalerCase{"double", 2560, 1440, 0.5f, 2},
                                           ScalerCase{"wide_match_width", 1440, 720, 0, 1.125f},
                                           ScalerCase{"wide_match_height", 1440, 720, 1, 1},
                                           ScalerCase{"phone_blend", 2400, 1080, 0.5f,
                                                      1.6770509831f}),
                         [](const auto& info) { return info.param.name; });

class LayoutGroups : public ::testing::Test {
 protected:
  ui_test::UiTestApp ui;
  engine::GameObject& canvas = ui.MakeCanvas();

  // Makes children C0, C1 and so on, all at position 0, so that different places afterwards can
  // only come from the layout.
  std::vector<engine::RectTransform*> Children(engine::GameObject& parent, int n, Vec2 size) {
    std::vector<engine::RectTransform*> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(&ui.Element(parent, "C" + std::to_string(i), {0, 0}, size));
    }
    return out;
  }
  void Layout() { engine::Canvas::UpdateAllLayouts(ui.app); }
};

TEST_F(LayoutGroups, HorizontalPlacesChildrenInARowWithPaddingAndSpacing) {
  // A 400x100 group centred: 440..840 x 310..410 on the canvas.
  auto& group = ui.Element(canvas, "Row", {0, 0}, {400, 100});
  auto& layout = group.gameObject().AddComponent<engine::HorizontalLayoutGroup>();
  layout.padding = {10, 10, 5, 5};
  layout.spacing = 10;
  layout.childControlWidth = layout.childControlHeight = false;
  layout.childForceExpandWidth = layout.childForceExpandHeight = false;
  auto kids = Children(group.gameObject(), 3, {50, 20});
  Layout();
  // The first child starts at 440 + 10 = 450 and each next one 50 + 10 further right. The top edge
  // is 5 below 410, so a 20 tall child has its bottom at 385.
  for (int i = 0; i < 3; ++i) {
    ExpectRect(kids[i]->CanvasRect(), {450.0f + 60.0f * i, 385, 50, 20},
               "child " + std::to_string(i));
  }
}

TEST_F(LayoutGroups, HorizontalControlAndExpandShareTheSpace) {
  auto& group = ui.Element(canvas, "Row", {0, 0}, {400, 100});
  auto& layout = group.gameObject().AddComponent<engine::HorizontalLayoutGroup>();
  layout.padding = {10, 10, 0, 0};
  layout.spacing = 10;
  // The control and expand flags are left at their defaults, under which the group sizes the
  // children itself, so the 50x20 given here is not what they end up with.
  auto kids = Children(group.gameObject(), 3, {50, 20});
  // Controlled children are as wide as they ask to be (the middle one asks for more), plus a share.
  for (int i = 0; i < 3; ++i) {
    kids[i]->gameObject().AddComponent<engine::LayoutElement>().preferredWidth = i == 1 ? 110 : 50;
  }
  Layout();
  Layout();  // the same again: what the group set is not taken as a new preference
  // inner 380, used 50+110+50+20 = 230, 150 extra: 50 each.
  ExpectRect(kids[0]->CanvasRect(), {450, 310, 100, 100}, "first");
  // The second starts at 450 + 100 + 10 = 560 and is 110 + 50 = 160 wide, so the third starts at
  // 560 + 160 + 10 = 730.
  ExpectRect(kids[1]->CanvasRect(), {560, 310, 160, 100}, "second");
  ExpectRect(kids[2]->CanvasRect(), {730, 310, 100, 100}, "third");
}

TEST_F(LayoutGroups, VerticalCentresAColumnAndSkipsIgnoredChildren) {
  auto& group = ui.Element(canvas, "Column", {0, 0}, {200, 200});  // 540..740 x 260..460
  auto& layout = group.gameObject().AddComponent<engine::VerticalLayoutGroup>();
  layout.spacing = 5;
  layout.childAlignment = engine::Alignment::MiddleCenter;
  layout.childControlWidth = layout.childControlHeight = false;
  layout.childForceExpandWidth = layout.childForceExpandHeight = false;
  auto kids = Children(group.gameObject(), 3, {50, 20});
  // Neither the ignored nor the inactive child may take up room: counting one of them would make
  // the block 70 + 5 + 10 = 85 tall and shift the others.
  auto& loose = ui.Element(group.gameObject(), "Loose", {0, 0}, {10, 10});
  loose.gameObject().AddComponent<engine::LayoutElement>().ignoreLayout = true;
  auto& hidden = ui.Element(group.gameObject(), "Hidden", {0, 0}, {10, 10});
  hidden.gameObject().SetActive(false);
  Layout();
  // 70 tall block starts 65 below the top edge (460).
  ExpectRect(kids[0]->CanvasRect(), {615, 375, 50, 20}, "first");
  // From the block's top at 395 each child goes 20 + 5 further down, which gives the bottoms 375,
  // 350 and 325.
  ExpectRect(kids[1]->CanvasRect(), {615, 350, 50, 20}, "second");
  ExpectRect(kids[2]->CanvasRect(), {615, 325, 50, 20}, "third");
  ExpectRect(loose.CanvasRect(), {635, 355, 10, 10}, "ignored child keeps its place");
}

TEST_F(LayoutGroups, GridFillsRowsFromTheUpperLeft) {
  auto& group = ui.Element(canvas, "Grid", {0, 0}, {330, 200});  // 475..805 x 260..460
  auto& grid = group.gameObject().AddComponent<engine::GridLayoutGroup>();
  grid.cellSize = {100, 50};
  grid.spacing = {10, 10};
  // The 1x1 size does not matter, since the grid gives each child its cell size.
  auto kids = Children(group.gameObject(), 5, {1, 1});
  Layout();
  // Three columns need 3 * 100 + 2 * 10 = 320 of the 330 available and a fourth would need 430, so
  // five children take two rows. The pair holds columns first, then rows.
  EXPECT_EQ(grid.GridShape(5), std::make_pair(3, 2));
  ExpectRect(kids[0]->CanvasRect(), {475, 410, 100, 50}, "0");
  ExpectRect(kids[2]->CanvasRect(), {695, 410, 100, 50}, "2");
  ExpectRect(kids[3]->CanvasRect(), {475, 350, 100, 50}, "3 starts the second row");
  // 320 wide as above, and two rows with one gap make 2 * 50 + 10 = 110.
  EXPECT_EQ(grid.PreferredSize(), Vec2(320, 110));
}

TEST_F(LayoutGroups, GridWithFixedColumnsAndLowerRightCorner) {
  auto& group = ui.Element(canvas, "Grid", {0, 0}, {330, 200});
  auto& grid = group.gameObject().AddComponent<engine::GridLayoutGroup>();
  grid.cellSize = {100, 50};
  grid.constraint = engine::GridLayoutGroup::Constraint::FixedColumnCount;
  grid.constraintCount = 2;
  grid.startCorner = engine::GridLayoutGroup::Corner::LowerRight;
  // spacing is not set in this test and the expected places have no gaps, so the 2x2 block covers
  // 475..675 x 360..460.
  auto kids = Children(group.gameObject(), 3, {1, 1});
  Layout();
  EXPECT_EQ(grid.GridShape(3), std::make_pair(2, 2));
  // Mirrored: the first child takes the lower right cell of the 2x2 block at the upper left.
  ExpectRect(kids[0]->CanvasRect(), {575, 360, 100, 50}, "0");
  // Two children fill the lower row from right to left, so the third starts the row above it,
  // again on the right.
  ExpectRect(kids[2]->CanvasRect(), {575, 410, 100, 50}, "2");
}

TEST_F(LayoutGroups, ContentSizeFitterGrowsWithItsRows) {
  auto& content = ui.Element(canvas, "Content", {0, 0}, {200, 10}, {0, 1}, {0, 1});
  content.pivot = {0, 1};
  auto& column = content.gameObject().AddComponent<engine::VerticalLayoutGroup>();
  column.padding = {0, 0, 4, 6};
  column.spacing = 2;
  // With height control off the rows keep their own height of 30, which the sum below relies on.
  column.childControlHeight = false;
  content.gameObject().AddComponent<engine::ContentSizeFitter>().verticalFit =
      engine::ContentSizeFitter::FitMode::PreferredSize;
  Children(content.gameObject(), 4, {200, 30});
  Layout();
  // Padding, four rows and three gaps: 4 + 120 + 6 + 6 = 136, which replaces the starting height
  // of 10.
  EXPECT_NEAR(content.CanvasRect().height, 4 + 4 * 30 + 3 * 2 + 6, 1e-3);
}

}  // namespace
