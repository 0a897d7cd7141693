#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/partyrun/RoundRunner.h"
#include "game/GameComponents.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

// A few seeds only: the ten-seed sweep of every course is tools/sweep/courses.py.
const uint64_t kSeeds[] = {1, 2};

nlohmann::json PlayRound(const std::string& map, uint64_t seed, const std::string& difficulty) {
  testing_support::TempDir user;
  game::RoundRunner::Options options;
  options.mapName = map;
  options.seed = seed;
  options.dataDir = testing_support::SourceDataDir();
  options.userDataDir = user.path();
  options.registry = game::MakeGameRegistry();
  options.difficulty = difficulty;
  // A backend address that refuses at once: the round does not wait for its report.
  options.settings.Set("backend.baseUrl", "http://127.0.0.1:9");
  std::ostringstream out, err;
  int code = game::RoundRunner(options).Run(out, err);
  EXPECT_EQ(code, 0) << map << " seed " << seed << ": " << err.str();
  return code == 0 ? nlohmann::json::parse(out.str()) : nlohmann::json::object();
}

class CourseRoundTest : public ::testing::TestWithParam<const char*> {};

// Twenty hard bots fill the quota (half the field reaches the finish) before the round timer
// runs out, and easy bots, slower and checking the ground less often, take longer to do it.
TEST_P(CourseRoundTest, HardBotsFillTheQuotaAndEasyBotsTakeLonger) {
  const std::string map = GetParam();
  double hardSeconds = 0.0, easySeconds = 0.0;
  for (uint64_t seed : kSeeds) {
    auto hard = PlayRound(map, seed, "hard");
    ASSERT_FALSE(hard.empty());
    EXPECT_EQ(hard["quota"], 10);
    EXPECT_EQ(hard["qualified"].size(), 10u) << map << " seed " << seed << ": " << hard.dump();
    EXPECT_EQ(hard["next_scene"], "Qualification");
    hardSeconds += hard["sim_seconds"].get<double>();
    auto easy = PlayRound(map, seed, "easy");
    ASSERT_FALSE(easy.empty());
    easySeconds += easy["sim_seconds"].get<double>();
  }
  // Simulated seconds, so the comparison does not depend on the machine.
  double runs = std::size(kSeeds);
  EXPECT_GT(easySeconds / runs, hardSeconds / runs + 1.0)
      << map << ": easy " << easySeconds / runs << " s, hard " << hardSeconds / runs << " s";
}

INSTANTIATE_TEST_SUITE_P(Courses, CourseRoundTest,
                         ::testing::Values("RampRush", "BeamBridge", "StepSummit", "PendulumPass",
                                           "TurntableTower"),
                         [](const auto& info) { return std::string(info.param); });

class ArenaRoundTest : public ::testing::TestWithParam<const char*> {};

// On a Survival arena the moving pieces push some of twenty hard bots off, but not half of them
// before the timer: the round ends by the timer, everyone still standing qualifies (more than the
// quota of eliminations left), and the round goes on to the qualification.
TEST_P(ArenaRoundTest, TheTimerEndsTheRoundWithSurvivorsAndEliminations) {
  const std::string map = GetParam();
  for (uint64_t seed : kSeeds) {
    auto round = PlayRound(map, seed, "hard");
    ASSERT_FALSE(round.empty());
    EXPECT_EQ(round["kind"], "Survival");
    EXPECT_EQ(round["quota"], 10);
    size_t survivors = round["qualified"].size();
    EXPECT_GT(survivors, 10u) << map << " seed " << seed << ": " << round.dump();
    EXPECT_LT(survivors, 20u) << map << " seed " << seed << ": nobody was eliminated";
    EXPECT_EQ(round["qualified"].size() + round["eliminated"].size(), 20u);
    EXPECT_EQ(round["next_scene"], "Qualification");
  }
}

INSTANTIATE_TEST_SUITE_P(Arenas, ArenaRoundTest, ::testing::Values("SweeperRing", "PistonFloor"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
