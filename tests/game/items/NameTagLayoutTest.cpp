#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/items/NameTagLayout.h"

namespace game {
namespace {

using engine::Vec2;

constexpr Vec2 kTag{100.0f, 20.0f};  // a tag's full size in pixels

NameTagSpot At(float x, float y, float distance) {
  return {Vec2(x, y), distance, kTag};
}

struct SizeCase {
  float distance;
  bool shown;
  float scale;
  float alpha;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
  *out << c.distance << " m";
}

class TagByDistance : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TagByDistance, KeepsAReadableSizeAndFadesOutFarAway) {
  const auto& c = GetParam();
  auto places = LayOutNameTags({At(0, 0, c.distance)}, NameTagStyle{});
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].shown, c.shown);
  if (!c.shown) return;
  EXPECT_FLOAT_EQ(places[0].scale, c.scale);
  EXPECT_FLOAT_EQ(places[0].alpha, c.alpha);
  EXPECT_EQ(places[0].position, Vec2(0.0f)) << "alone, a tag stays over its character";
}

// The default style: full size up to 8 m, at least 0.75, fading from 30 m, gone at 40 m.
INSTANTIATE_TEST_SUITE_P(
    Distances, TagByDistance,
    ::testing::Values(SizeCase{0.5f, true, 1.0f, 1.0f}, SizeCase{8.0f, true, 1.0f, 1.0f},
                      SizeCase{10.0f, true, 0.8f, 1.0f}, SizeCase{20.0f, true, 0.75f, 1.0f},
                      SizeCase{35.0f, true, 0.75f, 0.5f}, SizeCase{40.0f, false, 0.0f, 0.0f},
                      SizeCase{90.0f, false, 0.0f, 0.0f}),
    [](const auto& info) {
      return "At" + std::to_string(static_cast<int>(info.param.distance * 10.0f)) + "dm";
    });

TEST(NameTagLayout, ATagThatWouldCoverANearerOneStandsAboveIt) {
  NameTagStyle style;
  // The far one comes first in the list; the near one still keeps its place.
  auto places = LayOutNameTags({At(30, 5, 6.0f), At(0, 0, 4.0f), At(400, 0, 6.0f)}, style);
  ASSERT_TRUE(places[0].shown && places[1].shown && places[2].shown);
  EXPECT_EQ(places[1].position, Vec2(0.0f, 0.0f));
  EXPECT_EQ(places[0].position, Vec2(30.0f, kTag.y + style.gap)) << "lifted clear, same x";
  EXPECT_EQ(places[2].position, Vec2(400.0f, 0.0f)) << "one clear of the others stays put";
}

TEST(NameTagLayout, InAThickCrowdTheFarthestTagsGiveWay) {
  NameTagStyle style;
  std::vector<NameTagSpot> crowd;
  for (int i = 0; i < 7; ++i) crowd.push_back(At(0, 0, 2.0f + static_cast<float>(i)));
  auto places = LayOutNameTags(crowd, style);
  // The nearest stays, the next three climb one above the other, the rest are not drawn.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(places[i].shown, i <= style.maxLift) << i;
  }
  for (int i = 1; i <= style.maxLift; ++i) {
    EXPECT_GT(places[i].position.y, places[i - 1].position.y) << i;
  }
  // What is drawn never overlaps.
  for (int i = 0; i <= style.maxLift; ++i) {
    for (int j = i + 1; j <= style.maxLift; ++j) {
      float bottom = std::max(places[i].position.y, places[j].position.y);
      float top = std::min(places[i].position.y + kTag.y * places[i].scale,
                           places[j].position.y + kTag.y * places[j].scale);
      EXPECT_LE(top, bottom) << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace game
