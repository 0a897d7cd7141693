/*
 * Checks how bot names are drawn for the empty seats of a match. A table of cases runs through one
 * parameterized test with fifty seeds each, and two further tests look at how evenly the names
 * come up and at indices outside the list. A draw gives indices, which the tests turn back into
 * names with At. The seeds are fixed, so a failing run can be repeated.
 */
#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "game/match/BotNameList.h"

namespace {

using game::BotNameList;
using Names = std::vector<std::string>;

struct FillingCase {
  const char* what;
  Names list;
  Names matchList;
  size_t seats;
  // The smaller of the seats and the distinct, non-empty names of the list that are not taken:
  // "A", "B", "C" with "B" taken and five seats give 2.
  size_t drawn;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type.
void PrintTo(const FillingCase& c, std::ostream* out) {
  *out << c.what;
}

class Filling : public ::testing::TestWithParam<FillingCase> {};

TEST_P(Filling, NeverDrawsANameOfTheMatchListOrOneTwice) {
  const auto& c = GetParam();
  BotNameList list(c.list);
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    engine::Random random(seed);
    // Made anew for each seed: a name may return in another filling, but not within one.
    std::set<std::string> names;
    std::vector<int> picks = list.DrawFilling(c.matchList, c.seats, random);
    ASSERT_EQ(picks.size(), c.drawn) << "seed " << seed;
    for (int index : picks) {
      const std::string* name = list.At(index);
      ASSERT_NE(name, nullptr) << index;
      EXPECT_FALSE(name->empty()) << "seed " << seed;
      EXPECT_TRUE(names.insert(*name).second) << *name << " twice, seed " << seed;
      EXPECT_EQ(std::count(c.matchList.begin(), c.matchList.end(), *name), 0)
          << *name << " is already playing, seed " << seed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Filling,
    ::testing::Values(
        FillingCase{"FewerSeatsThanFreeNames", {"A", "B", "C", "D", "E", "F"}, {"p0", "C"}, 3, 3},
        FillingCase{"AsManySeatsAsFreeNames", {"A", "B", "C", "D"}, {"A"}, 3, 3},
        FillingCase{"MoreSeatsThanFreeNames", {"A", "B", "C"}, {"B"}, 5, 2},
        FillingCase{"ANameTwiceInTheList", {"A", "A", "B"}, {}, 3, 2},
        FillingCase{"AnEmptyLineNamesNoBot", {"A", "", "B", ""}, {}, 4, 2},
        FillingCase{"EveryNameTaken", {"A", "B"}, {"B", "A"}, 2, 0},
        FillingCase{"NoSeats", {"A", "B"}, {}, 0, 0}, FillingCase{"AnEmptyList", {}, {"p0"}, 3, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// How often each name comes first in many fillings of one seat.
std::map<std::string, int> FirstPicks(const BotNameList& list, const Names& matchList, int runs) {
  // One generator serves the whole loop; made inside it, each run would repeat the same pick.
  engine::Random random(7);
  std::map<std::string, int> counts;
  for (int i = 0; i < runs; ++i) ++counts[*list.At(list.DrawFilling(matchList, 1, random).at(0))];
  return counts;
}

TEST(BotNameList, EveryFreeNameIsDrawnAsOften) {
  BotNameList list({"A", "B", "C", "D"});
  auto all = FirstPicks(list, {}, 4000);
  for (const char* name : {"A", "B", "C", "D"}) {
    // 150 is more than five standard deviations (about 27 for 4000 draws at one in four), so an
    // even draw passes.
    EXPECT_NEAR(all[name], 1000, 150) << name;
  }
  // A taken name is drawn again, which leaves the others equally likely.
  auto withoutB = FirstPicks(list, {"B"}, 3000);
  EXPECT_EQ(withoutB.count("B"), 0u);
  for (const char* name : {"A", "C", "D"}) EXPECT_NEAR(withoutB[name], 1000, 150) << name;
}

TEST(BotNameList, AnIndexOutsideTheListNamesNoOne) {
  BotNameList list({"A", "B"});
  EXPECT_EQ(*list.At(0), "A");
  EXPECT_EQ(*list.At(1), "B");
  EXPECT_EQ(list.At(2), nullptr);
  EXPECT_EQ(list.At(-1), nullptr);
  EXPECT_EQ(BotNameList().At(0), nullptr);
}

}  // namespace
