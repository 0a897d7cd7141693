// The golden state hash: a short seeded round of twenty bots on a real course, hashed after a
// fixed number of ticks. The same code, content and seed give the same hash in every build, the
// sanitizer build included; a different hash is either an intended change of the simulation
// (movement, physics, a course's scene) or drift (an uninitialised value, an unordered
// container's order, a pointer-ordered set, a contracted multiply-add). docs/determinism.md says
// how to tell them apart and how to update the golden value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/game/determinism/HeadlessRound.h"

namespace determinism_testing {
namespace {

struct SeededRun {
  const char* map;
  uint64_t seed;
  int ticks;  // after the course began to load
};

struct GoldenCase {
  SeededRun run;
  uint64_t golden;
};

// About 34 s of simulated time each: arrival, intro, countdown and the race until the quota of
// ten has crossed the finish line, just before the round ends. RampRush is one route for all;
// on BeamBridge the seed draws the bots' lanes and some fall and respawn.
const GoldenCase kGolden[] = {
    {{"RampRush", 1, 1700}, 0xa169f458a478adf9ull},
    {{"BeamBridge", 3, 1700}, 0x3ea5ac0ff96e6e8dull},
    // Courses on moving pieces: belts, hammers, turning decks and lifts on the round's clock.
    {{"PendulumPass", 1, 1700}, 0x696552cece8baf0bull},
    {{"TurntableTower", 2, 1750}, 0xffdcb912886e1163ull},
    // Survival arenas, past the timer (about 76 s and 91 s after the load), when the survivors
    // have qualified.
    {{"SweeperRing", 1, 3900}, 0x834379a2e2e6f3afull},
    {{"PistonFloor", 1, 4700}, 0x1cca9bbb7ab7fd9full},
};

std::string Hex(uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

struct Outcome {
  uint64_t hash = 0;
  std::vector<uint64_t> perSecond;  // the hash after every 50 ticks, to find where runs part
  int mostCharacters = 0;
  int qualified = 0;
};

Outcome Play(const SeededRun& run) {
  HeadlessRound round(run.map, run.seed);
  Outcome outcome;
  if (!round.Start()) {
    ADD_FAILURE() << run.map << " seed " << run.seed << ": " << round.error();
    return outcome;
  }
  while (round.TicksSinceLoad() < run.ticks) {
    round.Tick();
    if (round.TicksSinceLoad() % 50 == 0) {
      outcome.perSecond.push_back(round.Hash());
      outcome.mostCharacters = std::max(outcome.mostCharacters, round.Characters());
    }
  }
  outcome.hash = round.Hash();
  outcome.qualified = round.Qualified();
  return outcome;
}

std::string Trail(const std::vector<uint64_t>& hashes) {
  std::string text;
  for (size_t i = 0; i < hashes.size(); ++i) {
    text += "\n  " + std::to_string(i + 1) + " s: " + Hex(hashes[i]);
  }
  return text;
}

void PrintTo(const GoldenCase& c, std::ostream* out) {
  *out << c.run.map << ", seed " << c.run.seed << ", " << c.run.ticks << " ticks";
}

class GoldenStateHash : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenStateHash, MatchesTheGoldenValue) {
  const SeededRun& run = GetParam().run;
  Outcome outcome = Play(run);
  // The line the golden value is copied from (docs/determinism.md).
  std::cout << "state hash: " << Hex(outcome.hash) << " (" << run.map << ", seed " << run.seed
            << ", " << run.ticks << " ticks; " << outcome.qualified << " qualified)" << std::endl;
  // A window that says something: every bot ran, and some of them finished.
  EXPECT_EQ(outcome.mostCharacters, HeadlessRound::kBots);
  EXPECT_GT(outcome.qualified, 0) << "the run ends before anyone crossed the finish line";
  EXPECT_EQ(Hex(outcome.hash), Hex(GetParam().golden))
      << "The state of the seeded round on " << run.map
      << " changed. If that is intended (movement, physics, the course's scene), set its golden "
         "value in kGolden in tests/game/determinism/StateHashTest.cpp to "
      << Hex(outcome.hash)
      << "; if not, compare this trail with the other build's to find the first second "
         "that differs (docs/determinism.md):"
      << Trail(outcome.perSecond);
}

INSTANTIATE_TEST_SUITE_P(Courses, GoldenStateHash, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.run.map); });

// The hash follows the state: the same seed twice in one process agrees second by second, and
// another seed (other spawn places and lanes) parts from it.
TEST(StateHash, TheSameSeedRepeatsAndAnotherSeedDiffers) {
  SeededRun shortRun = kGolden[1].run;
  shortRun.ticks = 1200;
  Outcome first = Play(shortRun);
  Outcome again = Play(shortRun);
  EXPECT_EQ(Trail(again.perSecond), Trail(first.perSecond));
  EXPECT_EQ(Hex(again.hash), Hex(first.hash));
  SeededRun otherSeed = shortRun;
  otherSeed.seed = shortRun.seed + 1;
  Outcome other = Play(otherSeed);
  EXPECT_NE(Hex(other.hash), Hex(first.hash));
}

}  // namespace
}  // namespace determinism_testing
