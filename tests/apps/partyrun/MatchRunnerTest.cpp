#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/partyrun/MatchRunner.h"
#include "apps/partyrun/RoundRunner.h"
#include "game/GameComponents.h"
#include "game/match/RunTimeManager.h"
#include "game/round/RoundRules.h"
#include "game/rounds/RoundKinds.h"
#include "tests/support/ContentWithFixture.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;

// The size of the final, as the match state's template leaves it.
constexpr int kMaxPlayerWin = 3;

game::MatchRunner::Options Options(const testing_support::TempDir& user, uint64_t seed) {
  game::MatchRunner::Options options;
  options.seed = seed;
  options.dataDir = testing_support::SourceDataDir();
  options.userDataDir = user.path();
  options.registry = game::MakeGameRegistry();
  // A backend address that refuses at once: no round waits for its report.
  options.settings.Set("backend.baseUrl", "http://127.0.0.1:9");
  return options;
}

struct Played {
  int code = -1;
  std::vector<json> rounds;
  json last;
  std::string err;
};

Played Play(game::MatchRunner::Options options) {
  std::ostringstream out, err;
  Played played;
  played.code = game::MatchRunner(std::move(options)).Run(out, err);
  played.err = err.str();
  std::vector<json> lines;
  std::istringstream text(out.str());
  for (std::string line; std::getline(text, line);) lines.push_back(json::parse(line));
  if (played.code == 0 && !lines.empty()) {
    played.last = lines.back();
    lines.pop_back();
  }
  played.rounds = std::move(lines);
  return played;
}

// The active maps of the catalogue, with their kinds, as the game lists them.
std::map<std::string, std::string> Catalogue(const std::filesystem::path& dataDir) {
  testing_support::TempDir user;
  game::RoundRunner::Options options;
  options.dataDir = dataDir;
  options.userDataDir = user.path();
  options.registry = game::MakeGameRegistry();
  std::ostringstream out, err;
  game::RoundRunner(options).ListMaps(out, err);
  std::map<std::string, std::string> maps;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    auto tab = line.find('\t');
    maps[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return maps;
}

// The game's content with only `courses` left active in the map catalogue.
class CourseSet {
 public:
  explicit CourseSet(const std::vector<std::string>& courses) {
    auto folder = content_.path() / "resources" / "DATA" / "Map Data";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      json record = json::parse(std::ifstream(entry.path()));
      const std::string name = record["mapName"];
      record["isActive"] = std::find(courses.begin(), courses.end(), name) != courses.end();
      std::ofstream(entry.path()) << record.dump(2);
    }
  }
  const std::filesystem::path& path() const { return content_.path(); }

 private:
  testing_support::ContentWithFixture content_{"round"};
};

std::vector<std::string> Names(const json& list) {
  return list.get<std::vector<std::string>>();
}

struct MatchCase {
  uint64_t seed;
  std::vector<std::string> courses;  // empty: the catalogue as it is
};

std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
  out << "seed " << c.seed;
  for (const auto& course : c.courses) out << " " << course;
  return out;
}

class WholeMatch : public ::testing::TestWithParam<MatchCase> {};

// Twenty bots play rounds until a final leaves at most three: each round's quota is what its kind's
// rules give for the names that start it, the qualified of one round are the names of the next,
// and the podium is the final's qualifiers in order, the first of them crowned. No map comes twice
// while the catalogue still holds one that was not played.
TEST_P(WholeMatch, TwentyBotsPlayDownToOneCrownedWinner) {
  const uint64_t seed = GetParam().seed;
  testing_support::TempDir user;
  auto options = Options(user, seed);
  std::unique_ptr<CourseSet> courses;
  if (!GetParam().courses.empty()) {
    courses = std::make_unique<CourseSet>(GetParam().courses);
    options.dataDir = courses->path();
  }
  const auto catalogue = Catalogue(options.dataDir);
  ASSERT_FALSE(catalogue.empty());
  Played match = Play(options);
  ASSERT_EQ(match.code, 0) << GetParam() << ": " << match.err;
  ASSERT_FALSE(match.rounds.empty());

  std::vector<std::string> names;
  for (int i = 1; i <= 20; ++i) names.push_back(game::HeadlessRoom::BotName(i));
  std::set<std::string> playedSinceFull;
  for (size_t k = 0; k < match.rounds.size(); ++k) {
    const json& round = match.rounds[k];
    SCOPED_TRACE(::testing::PrintToString(GetParam()) + " round " + std::to_string(k + 1) + ": " +
                 round.dump());
    std::vector<std::string> qualified = Names(round["qualified"]);
    std::vector<std::string> all = qualified;
    for (auto& name : Names(round["eliminated"])) all.push_back(name);
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected) << "the round's names are the match list";

    const std::string map = round["map"];
    ASSERT_TRUE(catalogue.count(map)) << map << " is an active map";
    EXPECT_EQ(round["kind"], catalogue.at(map));
    if (names.size() <= 5) {
      EXPECT_EQ(round["kind"], "FinishLine");
    }
    // A map comes again only once every map of the catalogue has been played.
    if (playedSinceFull.size() == catalogue.size()) playedSinceFull.clear();
    EXPECT_TRUE(playedSinceFull.insert(map).second) << map << " played twice";

    game::GameModeType kind(round["kind"].get<std::string>());
    int quota = game::RulesFor(kind).Quota(static_cast<int>(names.size()), kMaxPlayerWin);
    EXPECT_EQ(round["quota"], quota);
    if (game::RulesFor(kind).Eliminates()) {
      // The quota counts eliminations; when the timer ends the round first, every survivor
      // qualifies, more than the quota.
      EXPECT_LE(static_cast<int>(names.size() - qualified.size()), quota);
    } else {
      EXPECT_LE(static_cast<int>(qualified.size()), quota);
    }
    std::string next = qualified.empty()                                    ? "MapLoader"
                       : static_cast<int>(qualified.size()) > kMaxPlayerWin ? "Qualification"
                                                                            : "Winner";
    EXPECT_EQ(round["next_scene"], next);
    EXPECT_EQ(next == "Winner", k + 1 == match.rounds.size()) << "only the last round is the final";
    EXPECT_GT(round["sim_seconds"].get<double>(), 0.0);
    if (!qualified.empty()) names = qualified;
  }

  const json& final = match.rounds.back();
  // The places in order of qualification; of two finalists only the winner is shown.
  std::vector<std::string> podium = Names(final["qualified"]);
  podium.resize(podium.size() == 2 ? 1 : std::min<size_t>(podium.size(), kMaxPlayerWin));
  EXPECT_EQ(Names(match.last["podium"]), podium);
  EXPECT_EQ(match.last["winner"], podium.front());
  EXPECT_EQ(match.last["rounds"], match.rounds.size());
  double roundSeconds = 0.0;
  for (const auto& round : match.rounds) roundSeconds += round["sim_seconds"].get<double>();
  EXPECT_GT(match.last["sim_seconds"].get<double>(), roundSeconds);
}

std::vector<MatchCase> Cases() {
  std::vector<MatchCase> cases;
  for (uint64_t seed = 1; seed <= 10; ++seed) cases.push_back({seed, {}});
  // Catalogues with fewer maps than a match has rounds: the map loader draws from the whole
  // catalogue again once every map has been played.
  cases.push_back({1, {"RampRush"}});
  cases.push_back({2, {"BeamBridge", "StepSummit"}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeMatch, ::testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name = "Seed" + std::to_string(info.param.seed);
  for (const auto& course : info.param.courses) name += "_" + course;
  return name;
});

TEST(MatchRunner, TheSameSeedPlaysTheSameMatch) {
  testing_support::TempDir first, second;
  auto options = Options(first, 4);
  options.bots = 6;
  Played a = Play(options);
  options.userDataDir = second.path();
  Played b = Play(options);
  ASSERT_EQ(a.code, 0) << a.err;
  ASSERT_EQ(b.code, 0) << b.err;
  ASSERT_EQ(a.rounds.size(), b.rounds.size());
  for (size_t k = 0; k < a.rounds.size(); ++k) {
    a.rounds[k].erase("wall_seconds");
    b.rounds[k].erase("wall_seconds");
    EXPECT_EQ(a.rounds[k], b.rounds[k]);
  }
  EXPECT_EQ(a.last, b.last);
}

TEST(MatchRunner, BadOptionsAreRefusedWithAMessage) {
  struct Case {
    int bots;
    std::string difficulty;
    std::string message;
  };
  const Case cases[] = {{0, "hard", "--bots takes 1 to 20"},
                        {21, "hard", "--bots takes 1 to 20"},
                        {20, "insane", "unknown bot difficulty \"insane\""}};
  for (const auto& c : cases) {
    testing_support::TempDir user;
    auto options = Options(user, 1);
    options.bots = c.bots;
    options.difficulty = c.difficulty;
    Played played = Play(options);
    EXPECT_EQ(played.code, 2) << c.bots << " " << c.difficulty;
    EXPECT_TRUE(played.rounds.empty());
    EXPECT_NE(played.err.find(c.message), std::string::npos) << played.err;
  }
}

// A map loader that never draws a map holds the match in its scene: the run ends at its time
// limit with a message naming where it stopped, instead of running on.
TEST(MatchRunner, AStuckMatchEndsAtItsTimeLimit) {
  testing_support::TempDir user;
  testing_support::ContentWithFixture content("round");
  std::ofstream(content.path() / "scenes" / "MapLoader.json")
      << R"({"objects": [{"name": "MapLoader", "components": [{"type": "ScenePlaceholder"}]}]})";
  auto options = Options(user, 1);
  options.dataDir = content.path();
  options.maxSeconds = 30.0;
  Played played = Play(options);
  EXPECT_EQ(played.code, 1);
  EXPECT_TRUE(played.rounds.empty());
  EXPECT_NE(played.err.find("did not reach the Winner scene within 30 s of simulated time (0 "
                            "rounds played, stuck in scene \"MapLoader\")"),
            std::string::npos)
      << played.err;
}

}  // namespace
