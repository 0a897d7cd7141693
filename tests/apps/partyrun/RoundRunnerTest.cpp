/*
 * Plays rounds in-process through RoundRunner and checks the returned status together with what
 * reached the two streams. Status 0 comes with a result on `out`; 1 means that the round was
 * started but failed, and 2 that the options or the map name were refused, with a message on `err`
 * in both cases. Options() joins the shared fixture content to a user directory belonging to the
 * test, and a test then changes single fields on its copy. The test that edits a scene builds a
 * ContentWithFixture of its own, because the shared one serves the rest of the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "apps/partyrun/RoundRunner.h"
#include "game/GameComponents.h"
#include "tests/support/ContentWithFixture.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

// The game's content with the test course (tests/fixtures/round) laid over it.
const testing_support::ContentWithFixture& Content() {
  // Built on the first call and kept until the process ends, so the path put into the options
  // stays valid while a runner uses it.
  static const testing_support::ContentWithFixture content("round");
  return content;
}

// Fields not set here, such as bots and difficulty, keep the runner's defaults. The tests below
// count on 20 bots when they set no number.
game::RoundRunner::Options Options(const testing_support::TempDir& user, std::string map) {
  game::RoundRunner::Options options;
  options.mapName = std::move(map);
  options.seed = 1;
  options.dataDir = Content().path();
  options.registry = game::MakeGameRegistry();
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
  // The first newline must also be the last character: for "{}\n" both sides are 2. A second line
  // or a missing line end breaks the equality.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  // ordered_json keeps the keys in the order they were printed, which the comparison of `keys`
  // needs. Plain json would sort them by name.
  auto result = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto it = result.begin(); it != result.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"map", "kind", "quota", "qualified", "eliminated",
                                            "next_scene", "sim_seconds", "wall_seconds"}));
  EXPECT_EQ(result["map"], "TestCourse");
  EXPECT_EQ(result["kind"], "FinishLine");
  EXPECT_EQ(result["quota"], 10);
  // A quota of 10 out of 20 entrants leaves 10 on each side, so the two lists together account for
  // the whole field.
  EXPECT_EQ(result["qualified"].size(), 10u);
  EXPECT_EQ(result["eliminated"].size(), 10u);
  EXPECT_EQ(result["next_scene"], "Qualification");
  // The watching local player is not in the match list: the 20 names are all bots.
  for (const auto& name : result["qualified"])
    EXPECT_EQ(name.get<std::string>().rfind("Bot", 0), 0u);
  // From loading the map to the next scene: the 3 s intro and the countdown come first.
  EXPECT_GT(result["sim_seconds"].get<double>(), 5.0);
  EXPECT_LT(result["sim_seconds"].get<double>(), 180.0);
  // Wall time depends on the machine, so there is no upper bound to check.
  EXPECT_GE(result["wall_seconds"].get<double>(), 0.0);

  // The same seed plays the same round; only the wall time differs.
  std::ostringstream again;
  // A second user directory keeps anything the first round stored from influencing the replay.
  testing_support::TempDir other;
  ASSERT_EQ(game::RoundRunner(Options(other, "TestCourse")).Run(again, err), 0);
  auto second = nlohmann::ordered_json::parse(again.str());
  // sim_seconds stays in the comparison, so the replay must also take the same simulated time.
  result.erase("wall_seconds");
  second.erase("wall_seconds");
  EXPECT_EQ(second, result);
}

TEST(RoundRunner, FewerBotsMakeASmallerMatchList) {
  testing_support::TempDir user;
  auto options = Options(user, "TestCourse");
  options.bots = 6;
  std::ostringstream out, err;
  ASSERT_EQ(game::RoundRunner(options).Run(out, err), 0) << err.str();
  auto result = nlohmann::json::parse(out.str());
  // Only the sum is checked; how six bots split between the lists is left open.
  EXPECT_EQ(result["qualified"].size() + result["eliminated"].size(), 6u);
}

TEST(RoundRunner, BadOptionsAreRefusedWithAMessage) {
  struct Case {
    int bots;
    std::string difficulty;
    std::string message;
  };
  // 0 and 21 lie just outside the accepted range of 1 to 20. The last case uses the allowed 20, so
  // the difficulty alone can cause the refusal.
  const Case cases[] = {{0, "hard", "--bots takes 1 to 20"},
                        {21, "hard", "--bots takes 1 to 20"},
                        {20, "insane", "unknown bot difficulty \"insane\""}};
  for (const auto& c : cases) {
    testing_support::TempDir user;
    auto options = Options(user, "TestCourse");
    options.bots = c.bots;
    options.difficulty = c.difficulty;
    std::ostringstream out, err;
    EXPECT_EQ(game::RoundRunner(options).Run(out, err), 2) << c.bots << " " << c.difficulty;
    EXPECT_TRUE(out.str().empty());
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

TEST(RoundRunner, ListMapsPrintsEachActiveMapWithItsKind) {
  testing_support::TempDir user;
  std::ostringstream out, err;
  ASSERT_EQ(game::RoundRunner(Options(user, "")).ListMaps(out, err), 0) << err.str();
  EXPECT_NE(out.str().find("RampRush\tFinishLine\n"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("TestCourse"), std::string::npos) << "the test map is not played";
  // Every line is a name, a tab and a kind.
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_GT(tab, 0u);
    // A second tab would mean a third column. For "RampRush\tFinishLine" the first tab is at 8 and
    // this search finds none.
    EXPECT_EQ(line.find('\t', tab + 1), std::string::npos) << line;
  }
}

TEST(RoundRunner, ARoundWhoseCharactersNeverAppearIsAFailureNotAResult) {
  testing_support::TempDir user;
  testing_support::ContentWithFixture data("round");
  auto scenePath = data.path() / "scenes" / "TestCourse.json";
  nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
  for (auto& object : scene["objects"]) {
    // Reading a missing key with [] on a non-const json object would insert a null "components",
    // which dump() would then write into the scene.
    if (!object.contains("components")) continue;
    for (auto& component : object["components"]) {
      if (component["type"] == "SpawnPlayers") {
        component["fields"]["playerPrefab"] = "NoSuchCharacter";
      }
    }
  }
  // The temporary stream closes at the end of this statement, so the edited scene is completely
  // written before the runner loads it.
  std::ofstream(scenePath) << scene.dump();
  auto options = Options(user, "TestCourse");
  options.dataDir = data.path();
  options.maxSeconds = 400;
  std::ostringstream out, err;
  // The options themselves are valid, so the status is 1 and not the 2 of a refusal.
  EXPECT_EQ(game::RoundRunner(options).Run(out, err), 1);
  EXPECT_TRUE(out.str().empty()) << out.str();
  EXPECT_NE(err.str().find("only 0 of 20 characters appeared on TestCourse"), std::string::npos)
      << err.str();
}

TEST(RoundRunner, AnUnknownMapIsRefusedWithAMessage) {
  testing_support::TempDir user;
  std::ostringstream out, err;
  EXPECT_EQ(game::RoundRunner(Options(user, "NoSuchMap")).Run(out, err), 2);
  EXPECT_TRUE(out.str().empty());
  EXPECT_NE(err.str().find("no map named \"NoSuchMap\""), std::string::npos);
}

}  // namespace
