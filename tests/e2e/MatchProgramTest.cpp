// The game client as a program playing a whole match of bots headless, and its refusals of
// options that cannot go together.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/Programs.h"
#include "tests/support/TempDir.h"

namespace {

// getline drops the newline and adds no empty entry after a final one, so lines.back() is the last
// line printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(MatchProgram, AWholeMatchOfTwentyBotsEndsWithItsWinnerOnTheLastLine) {
  testing_support::TempDir user;
  std::string output;
  int code = e2e::RunProgram({PARTYRUN_BINARY, "--headless", "--match", "--bots", "20", "--seed",
                              "1", "--user-data", user.path().string()},
                             output);
  ASSERT_EQ(code, 0) << output;
  auto lines = Lines(output);
  // One round line and the summary are the least a match prints; the index size() - 2 below relies
  // on it.
  ASSERT_GE(lines.size(), 2u) << output;
  auto last = nlohmann::json::parse(lines.back());
  auto final = nlohmann::json::parse(lines[lines.size() - 2]);
  EXPECT_EQ(final["next_scene"], "Winner");
  ASSERT_FALSE(last["podium"].empty());
  EXPECT_EQ(last["winner"], last["podium"][0]);
  EXPECT_EQ(last["winner"], final["qualified"][0]);
  // Each line but the last stands for one round, so six lines of output mean rounds is 5.
  EXPECT_EQ(last["rounds"], lines.size() - 1);
  EXPECT_GT(last["sim_seconds"].get<double>(), 0.0);
}

TEST(MatchProgram, OptionsThatCannotGoTogetherAreRefused) {
  // In turn: a match with a named round, a match without --headless, one bot more than the match
  // above plays with, and an unknown difficulty.
  const std::vector<std::vector<std::string>> cases = {
      {"--headless", "--match", "--round", "RampRush"},
      {"--match"},
      {"--headless", "--match", "--bots", "21"},
      {"--headless", "--match", "--difficulty", "insane"}};
  for (const auto& args : cases) {
    testing_support::TempDir user;
    std::vector<std::string> command = {PARTYRUN_BINARY, "--user-data", user.path().string()};
    command.insert(command.end(), args.begin(), args.end());
    std::string output;
    EXPECT_EQ(e2e::RunProgram(command, output), 2) << args.back();
    // Only standard output is captured, so a message on standard error would not fail this.
    EXPECT_TRUE(output.empty()) << output;
  }
}

}  // namespace
