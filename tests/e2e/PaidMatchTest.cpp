// A signed-in player's whole match through the real game program and its embedded backend: the
// podium pays the setting for its place once, even when the results are left at their first
// frame, as /api/user/stats shows; the next match pays again; a place off the podium pays
// nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/Programs.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;

// The reward of the first place, as the shipped settings give it to the embedded backend.
int64_t FirstPlaceGold() {
  std::ifstream in(testing_support::SourceDataDir() / "config" / "default-settings.json");
  json settings = json::parse(in);
  return settings["server"]["playRewardGold"][0].get<int64_t>();
}

json LastLine(const std::string& output) {
  std::istringstream in(output);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '{') last = line;
  }
  return json::parse(last, nullptr, false);
}

// Seed 1 with two easy bots: the autopiloted player wins.
json PlayMatch(const testing_support::TempDir& user, const std::string& seed,
               const std::string& bots = "2") {
  const std::string passwordFile = (user.path() / "password.txt").string();
  std::ofstream(passwordFile) << "a-long-secret\n";
  std::string output;
  int code = e2e::RunProgram(
      {PARTYRUN_BINARY, "--headless", "--match", "--bots", bots.c_str(), "--difficulty", "easy",
       "--autoplay", "--account", "Podium1", "--password-file", passwordFile, "--register",
       "--seed", seed.c_str(), "--user-data", user.path().string()},
      output);
  EXPECT_EQ(code, 0) << output;
  json last = LastLine(output);
  EXPECT_TRUE(last.is_object()) << output;
  return last;
}

int64_t Golds(const json& balances) {
  return balances.value("golds", int64_t{-1});
}

TEST(PaidMatch, TheWinnerIsPaidItsPlaceOnceAfterLeavingTheResultsAtOnceAndAgainNextMatch) {
  testing_support::TempDir user;
  const int64_t gold = FirstPlaceGold();
  json first = PlayMatch(user, "1");
  ASSERT_EQ(first.value("winner", ""), "player") << first.dump();
  EXPECT_EQ(first["position"], 1);
  EXPECT_EQ(first["last_scene"], "Loading") << "left the results for Loading";
  ASSERT_TRUE(first["claim"].is_object()) << first.dump();
  EXPECT_EQ(first["claim"]["success"], true);
  int64_t before = Golds(first["balances_before"]);
  EXPECT_EQ(first["claim"]["golds_before"], std::to_string(before));
  EXPECT_EQ(first["claim"]["golds_after"], std::to_string(before + gold));
  EXPECT_EQ(Golds(first["balances_after"]), before + gold) << "paid exactly once";
  EXPECT_EQ(first["balances_after"]["crown"], first["balances_before"]["crown"].get<int>() + 1);

  json second = PlayMatch(user, "1");  // the same account, signed in again
  ASSERT_EQ(second.value("winner", ""), "player") << second.dump();
  EXPECT_EQ(Golds(second["balances_before"]), before + gold);
  EXPECT_EQ(Golds(second["balances_after"]), before + 2 * gold);
}

// Which seed sends the player out before the podium depends on the map catalogue, so the test
// looks for one rather than naming it.
TEST(PaidMatch, APlaceOffThePodiumClaimsNothing) {
  testing_support::TempDir user;
  json last;
  for (int seed = 1; seed <= 12; ++seed) {
    last = PlayMatch(user, std::to_string(seed), "9");
    if (last.value("position", -1) == 0) break;
  }
  ASSERT_EQ(last.value("position", -1), 0) << "no seed of 12 left the player off the podium";
  ASSERT_NE(last.value("winner", ""), "player") << last.dump();
  EXPECT_TRUE(last["claim"].is_null());
  EXPECT_EQ(last["balances_after"], last["balances_before"]);
}

}  // namespace
