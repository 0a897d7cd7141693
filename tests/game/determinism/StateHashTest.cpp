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

// 34 s of simulated time: arrival, intro, countdown, and the race until the quota of ten has
// crossed the finish line, just before the round ends.
constexpr SeededRun kGoldenRun{"RampRush", 1, 1700};
constexpr uint64_t kGoldenHash = 0x985c14991a37dd75ull;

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

TEST(StateHash, MatchesTheGoldenValue) {
  Outcome outcome = Play(kGoldenRun);
  // The line the golden value is copied from (docs/determinism.md).
  std::cout << "state hash: " << Hex(outcome.hash) << " (" << kGoldenRun.map << ", seed "
            << kGoldenRun.seed << ", " << kGoldenRun.ticks << " ticks; " << outcome.qualified
            << " qualified)" << std::endl;
  // A window that says something: every bot ran, and some of them finished.
  EXPECT_EQ(outcome.mostCharacters, HeadlessRound::kBots);
  EXPECT_GT(outcome.qualified, 0) << "the run ends before anyone crossed the finish line";
  EXPECT_EQ(Hex(outcome.hash), Hex(kGoldenHash))
      << "The state of the seeded round changed. If that is intended (movement, physics, the "
         "course's scene), set kGoldenHash in tests/game/determinism/StateHashTest.cpp to "
      << Hex(outcome.hash)
      << "; if not, compare this trail with the other build's to find the first second "
         "that differs (docs/determinism.md):"
      << Trail(outcome.perSecond);
}

// The hash follows the state: the same seed twice in one process agrees second by second, and
// another seed (other spawn places and way choices) parts from it.
TEST(StateHash, TheSameSeedRepeatsAndAnotherSeedDiffers) {
  SeededRun shortRun = kGoldenRun;
  shortRun.ticks = 1200;
  Outcome first = Play(shortRun);
  Outcome again = Play(shortRun);
  EXPECT_EQ(Trail(again.perSecond), Trail(first.perSecond));
  EXPECT_EQ(Hex(again.hash), Hex(first.hash));
  SeededRun otherSeed = shortRun;
  otherSeed.seed = 2;
  Outcome other = Play(otherSeed);
  EXPECT_NE(Hex(other.hash), Hex(first.hash));
}

}  // namespace
}  // namespace determinism_testing
