/*
 * Checks the static functions behind the choice of a map and the fades of the loading view.
 * DrawList first narrows the catalogue to the maps that suit the match, then Pick returns a
 * position in that narrowed list; both are given the same number of names and the same custom
 * flag. One table states the narrowed list and the maps that can come up from it. The other gives
 * the value and the end of each fade at chosen moments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "game/match/LoadingFades.h"
#include "game/match/MapDraw.h"

namespace {

using game::GameModeType;
using game::MapData;
using game::MapDraw;
using Size = MapData::MaxPlayers;

MapData Map(const std::string& name, GameModeType kind, Size size = Size::Any) {
  MapData map;
  map.mapName = name;
  map.mapType = kind;
  map.maxPlayers = size;
  return map;
}

std::vector<std::string> NamesOf(const std::vector<MapData>& maps) {
  std::vector<std::string> names;
  for (const auto& map : maps) names.push_back(map.mapName);
  return names;
}

// Kinds and sizes overlap: Hills is a race and a Half map at once, so a rule about one can be told
// from a rule about the other. The order counts too, since the expected lists follow it and a
// custom list plays Slide for being first.
const std::vector<MapData> kMixed = {Map("Slide", GameModeType::Survival),
                                     Map("Ramp", GameModeType::FinishLine),
                                     Map("Arena", GameModeType::Custom, Size::Half),
                                     Map("Hills", GameModeType::FinishLine, Size::Half),
                                     Map("Beams", GameModeType::FinishLine, Size::Full)};

struct DrawCase {
  const char* name;
  std::vector<MapData> catalogue;
  // The number of names in the match. The cases sit next to the limits: 5 and 6 for the kinds, 19
  // and 20 for the Half maps.
  size_t names;
  bool customMaps;
  std::vector<std::string> list;   // the draw list, in order
  std::set<std::string> drawable;  // every map that comes up over many draws, and no other
};

void PrintTo(const DrawCase& c, std::ostream* out) {
  *out << c.name;
}

class Draw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(Draw, FollowsTheMatchSizeAndTheRoomsList) {
  const DrawCase& c = GetParam();
  auto list = MapDraw::DrawList(c.catalogue, c.names, c.customMaps);
  EXPECT_EQ(NamesOf(list), c.list);
  std::set<std::string> drawn;
  engine::Random random(7);
  // With five equally likely maps the chance that 400 draws miss a given one is 0.8 to the power
  // of 400, practically none. The fixed seed also makes the result the same on each run.
  for (int i = 0; i < 400; ++i) {
    auto pick = MapDraw::Pick(list, c.names, c.customMaps, random);
    ASSERT_TRUE(pick.has_value());
    ASSERT_LT(*pick, list.size());
    // The position belongs to the narrowed list and would name a wrong map in the catalogue.
    drawn.insert(list[*pick].mapName);
  }
  // Comparing whole sets catches a map that never comes up as well as one that should not.
  EXPECT_EQ(drawn, c.drawable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Draw,
    ::testing::Values(
        // Five names or fewer race: only the FinishLine maps, in catalogue order.
        DrawCase{"FiveNamesRaceOnly",
                 kMixed,
                 5,
                 false,
                 {"Ramp", "Hills", "Beams"},
                 {"Ramp", "Hills", "Beams"}},
        DrawCase{"SixNamesDrawEveryKind",
                 kMixed,
                 6,
                 false,
                 {"Slide", "Ramp", "Arena", "Hills", "Beams"},
                 {"Slide", "Ramp", "Arena", "Hills", "Beams"}},
        // A Half map suits a match of 19 names, never one of 20.
        DrawCase{"NineteenNamesMayDrawHalf",
                 kMixed,
                 19,
                 false,
                 {"Slide", "Ramp", "Arena", "Hills", "Beams"},
                 {"Slide", "Ramp", "Arena", "Hills", "Beams"}},
        DrawCase{"TwentyNamesNeverDrawHalf",
                 kMixed,
                 20,
                 false,
                 {"Slide", "Ramp", "Arena", "Hills", "Beams"},
                 {"Slide", "Ramp", "Beams"}},
        // A hand-picked list plays its first map, and keeps its order and kinds for few names.
        DrawCase{"CustomListPlaysItsFirstMap",
                 kMixed,
                 20,
                 true,
                 {"Slide", "Ramp", "Arena", "Hills", "Beams"},
                 {"Slide"}},
        DrawCase{"CustomListOfFewNamesKeepsItsKinds",
                 kMixed,
                 3,
                 true,
                 {"Slide", "Ramp", "Arena", "Hills", "Beams"},
                 {"Slide"}},
        // Only Half maps left for 20 names: any of them rather than drawing forever.
        DrawCase{"OnlyHalfLeftForTwentyNames",
                 {Map("Arena", GameModeType::Custom, Size::Half),
                  Map("Hills", GameModeType::FinishLine, Size::Half)},
                 20,
                 false,
                 {"Arena", "Hills"},
                 {"Arena", "Hills"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Draw, AnEmptyListHasNoMapAndNoRacesLeftGivesAnEmptyList) {
  engine::Random random(1);
  // An empty list gives no position, whether or not the list is custom.
  EXPECT_FALSE(MapDraw::Pick({}, 20, false, random).has_value());
  EXPECT_FALSE(MapDraw::Pick({}, 3, true, random).has_value());
  // Four names may only race, and DrawList does not fall back to other kinds by itself. A caller
  // must be ready for an empty list even when the catalogue is not empty.
  auto races = MapDraw::DrawList({Map("Slide", GameModeType::Survival)}, 4, false);
  EXPECT_TRUE(races.empty());
}

struct FadeCase {
  const char* fade;
  float t;
  // The duration the fade is based on. Not each fade ends at d: see the table below.
  float d;
  float value;
  bool done;
};

void PrintTo(const FadeCase& c, std::ostream* out) {
  *out << c.fade << " t=" << c.t << " d=" << c.d;
}

class Fades : public ::testing::TestWithParam<FadeCase> {};

TEST_P(Fades, GiveTheOpacityOrVolumeOfTheirMoment) {
  using game::LoadingFades;
  const FadeCase& c = GetParam();
  // Copied into a string so that the comparisons below compare text and not pointers.
  std::string fade = c.fade;
  if (fade == "ViewIn") {
    EXPECT_FLOAT_EQ(LoadingFades::ViewIn(c.t, c.d), c.value);
    EXPECT_EQ(LoadingFades::ViewInDone(c.t, c.d), c.done);
  } else if (fade == "ViewOut") {
    EXPECT_FLOAT_EQ(LoadingFades::ViewOut(c.t, c.d), c.value);
    EXPECT_EQ(LoadingFades::ViewOutDone(c.t, c.d), c.done);
  } else if (fade == "Card") {
    EXPECT_FLOAT_EQ(LoadingFades::Card(c.t, c.d), c.value);
    EXPECT_EQ(LoadingFades::CardDone(c.t, c.d), c.done);
  } else {
    // The music fades from a volume of 0.8.
    EXPECT_FLOAT_EQ(LoadingFades::Music(0.8f, c.t, c.d), c.value);
    EXPECT_EQ(LoadingFades::MusicDone(c.t, c.d), c.done);
  }
}

// ViewIn is t/d, held at 1 afterwards; a duration of 0 is complete at once. ViewOut falls by
// t/(2d) and drops to 0 at half the duration: 0.49 of 1 gives 0.755, 0.5 gives 0. Card is 1.5t/d,
// so it is full at d/1.5. Music loses 2t/d of its volume, so 0.25 of 1 turns 0.8 into 0.4; it is
// silent at half the duration but done only at twice the duration.
INSTANTIATE_TEST_SUITE_P(
    Table, Fades,
    ::testing::Values(
        FadeCase{"ViewIn", 0.0f, 1.0f, 0.0f, false}, FadeCase{"ViewIn", 0.25f, 1.0f, 0.25f, false},
        FadeCase{"ViewIn", 1.0f, 1.0f, 1.0f, true}, FadeCase{"ViewIn", 3.0f, 2.0f, 1.0f, true},
        FadeCase{"ViewIn", 0.5f, 0.0f, 1.0f, true}, FadeCase{"ViewOut", 0.0f, 1.0f, 1.0f, false},
        FadeCase{"ViewOut", 0.2f, 1.0f, 0.9f, false},
        FadeCase{"ViewOut", 0.49f, 1.0f, 0.755f, false},
        FadeCase{"ViewOut", 0.5f, 1.0f, 0.0f, true}, FadeCase{"ViewOut", 0.9f, 2.0f, 0.775f, false},
        FadeCase{"Card", 0.0f, 1.0f, 0.0f, false}, FadeCase{"Card", 0.5f, 1.5f, 0.5f, false},
        FadeCase{"Card", 1.0f / 1.5f, 1.0f, 1.0f, true}, FadeCase{"Card", 5.0f, 1.0f, 1.0f, true},
        FadeCase{"Music", 0.0f, 1.0f, 0.8f, false}, FadeCase{"Music", 0.25f, 1.0f, 0.4f, false},
        FadeCase{"Music", 0.5f, 1.0f, 0.0f, false}, FadeCase{"Music", 1.5f, 1.0f, 0.0f, false},
        FadeCase{"Music", 2.0f, 1.0f, 0.0f, true}));

}  // namespace
