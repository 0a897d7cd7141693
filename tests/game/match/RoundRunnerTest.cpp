/*
 * Plays whole rounds through RoundRunner and checks its return code and the two streams it writes
 * to. Options sets up each run with a fixed seed and the caller's own temporary user folder, so
 * two runs share nothing on disk there and their output can be compared character by character. A
 * played round returns 0 and prints its result to the first stream; a refused map returns 2,
 * leaves that stream empty and explains itself on the second.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "game/match/RoundRunner.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

game::RoundRunner::Options Options(const testing_support::TempDir& user, std::string map) {
  game::RoundRunner::Options options;
  options.mapName = std::move(map);
  options.seed = 1;
  options.dataDir = testing_support::SourceDataDir();
  options.userDataDir = user.path();
  // A backend address that refuses at once: the round does not wait for its report.
  options.settings.Set("backend.baseUrl", "http://127.0.0.1:9");
  return options;
}

TEST(RoundRunner, OneRoundOnTheTestCourseIsPrintedAsOneJsonLine) {
  testing_support::TempDir user;
  std::ostringstream out, err;
  ASSERT_EQ(game::RoundRunner(Options(user, "TestCourse")).Run(out, err), 0) << err.str();
  std::string text = out.str();
  ASSERT_FALSE(text.empty());
  // The first newline must also be the last character, so a second line or a missing final newline
  // both fail.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  auto result = nlohmann::ordered_json::parse(text);
  // ordered_json keeps the keys as they were printed; the plain json type would sort them and hide
  // a changed order.
  std::vector<std::string> keys;
  for (auto it = result.begin(); it != result.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"map", "kind", "quota", "qualified", "eliminated",
                                            "next_scene"}));
  EXPECT_EQ(result["map"], "TestCourse");
  EXPECT_EQ(result["kind"], "FinishLine");
  EXPECT_EQ(result["quota"], 10);
  EXPECT_EQ(result["qualified"].size(), 10u);
  EXPECT_EQ(result["eliminated"].size(), 10u);
  EXPECT_EQ(result["next_scene"], "Qualification");

  // The same seed plays the same round.
  std::ostringstream again;
  testing_support::TempDir other;
  ASSERT_EQ(game::RoundRunner(Options(other, "TestCourse")).Run(again, err), 0);
  EXPECT_EQ(again.str(), text);
}

TEST(RoundRunner, AnUnknownMapIsRefusedWithAMessage) {
  testing_support::TempDir user;
  std::ostringstream out, err;
  EXPECT_EQ(game::RoundRunner(Options(user, "NoSuchMap")).Run(out, err), 2);
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("no map named \"NoSuchMap\""), std::string::npos);
}

}  // namespace
