/*
 * Checks the catalogue of maps that the match state reads, the rules of the round kinds, and two
 * helpers that deal with times. The Catalogue fixture writes map records, an object template and
 * an empty scene into a temporary folder and then starts one peer on it. Its Start method creates
 * the RunTimeManager, whose lists the tests compare with those records. The tables further down
 * need no such folder: they cover quotas, the reading of kinds from JSON and the timer's text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/App.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "game/hud/CanvasGameManager.h"
#include "game/match/GameManager.h"
#include "game/match/MapData.h"
#include "game/match/MatchComponents.h"
#include "game/match/RunTimeManager.h"
#include "game/rounds/RoundKinds.h"
#include "net/view/NetComponents.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using game::GameManager;
using game::GameModeType;
using game::MapData;
using nlohmann::json;
using testing_support::TempDir;

void Write(const std::filesystem::path& file, const json& document) {
  // An output stream creates no folders, so the parents have to be made first. The stream is a
  // temporary that closes at the end of its statement, so the file is complete when this returns.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << document.dump(2);
}

// A content folder of its own: three map records, one of them switched off, one broken.
struct Catalogue : ::testing::Test {
  // Declared before the peers, so the folder outlives the app that reads from it.
  TempDir data{"partyrun-maps"};
  std::unique_ptr<testing_support::PeerHarness> peers;

  void SetUp() override {
    auto maps = data.path() / "resources" / "DATA" / "Map Data";
    // The letters in front of the file names fix the order: tests expect Hills before Caves and
    // Caves before Bridge. The log is searched for the file's name, "C_Broken", and not for the
    // map's.
    Write(maps / "A_Hills.json", {{"mapName", "Hills"},
                                  {"mapType", "Survival"},
                                  {"maxPlayers", "Half"},
                                  {"objective", "Stay on!"},
                                  {"Settings", {{"gravity", -30}, {"useTimeFinish", false}}},
                                  {"AudioSettings", {{"RoundOver", "gong"}}}});
    Write(maps / "B_Caves.json", {{"mapName", "Caves"}, {"isActive", false}});
    // "gravty" is no field of the settings, and that alone makes the record malformed.
    Write(maps / "C_Broken.json", {{"mapName", "Broken"}, {"Settings", {{"gravty", -1}}}});
    Write(maps / "D_Bridge.json", {{"mapName", "Bridge"}, {"mapType", "Custom"}});
    // The file name is what Instantiate is given later, so the two must stay the same.
    Write(data.path() / "templates" / "RunTimeManager.json",
          {{"object",
            {{"name", "RunTimeManager"},
             {"components", json::array({{{"type", "NetworkView"}, {"fields", {{"viewId", 1}}}},
                                         {{"type", "RunTimeManager"}}})}}}});
    Write(data.path() / "scenes" / "Start.json", {{"objects", json::array()}});
    auto registry = std::make_shared<engine::ComponentRegistry>();
    net::RegisterNetComponents(*registry);
    game::RegisterMatchComponents(*registry);
    testing_support::PeerHarness::Options options;
    options.peers = 1;
    options.dataDir = data.path();
    options.registry = registry;
    // Made last, once all files are written and the component types registered, because the app
    // works from both.
    peers = std::make_unique<testing_support::PeerHarness>(options);
  }

  engine::App& app() { return peers->app(0); }

  game::RunTimeManager* Start() {
    game::RunTimeManager* match = nullptr;
    // Instance takes no app argument, so it is asked inside With, where peer 0's app is the
    // current one.
    peers->With(0, [&](engine::App& a) {
      a.scenes().LoadSceneImmediately("Start");
      a.Instantiate("RunTimeManager");
      match = game::RunTimeManager::Instance();
    });
    return match;
  }
};

std::vector<std::string> NamesOf(const std::vector<MapData>& maps) {
  std::vector<std::string> names;
  for (const auto& map : maps) names.push_back(map.mapName);
  return names;
}

TEST_F(Catalogue, OnlyActiveWellFormedRecordsEnterTheCatalogueInFileOrder) {
  auto* match = Start();
  ASSERT_NE(match, nullptr);
  // Caves is switched off and Broken fails to parse, which leaves two of the four records.
  EXPECT_EQ(NamesOf(match->mapsData), (std::vector<std::string>{"Hills", "Bridge"}));
  const MapData& hills = match->mapsData[0];
  EXPECT_EQ(hills.mapType, GameModeType::Survival);
  EXPECT_EQ(hills.maxPlayers, MapData::MaxPlayers::Half);
  EXPECT_EQ(hills.objective, "Stay on!");
  EXPECT_FLOAT_EQ(hills.Settings.gravity, -30.0f);
  EXPECT_FALSE(hills.Settings.useTimeFinish);
  EXPECT_FALSE(hills.Settings.clampedMovement);
  EXPECT_EQ(hills.AudioSettings.RoundOver, "gong");
  const MapData& bridge = match->mapsData[1];
  EXPECT_EQ(bridge.mapType, GameModeType::Custom);
  EXPECT_TRUE(bridge.isActive);
  // Bridge's record has no "Settings" at all, so these are the defaults: gravity -20 and the
  // finish time in use.
  EXPECT_FLOAT_EQ(bridge.Settings.gravity, -20.0f);
  EXPECT_TRUE(bridge.Settings.useTimeFinish);
}

TEST_F(Catalogue, ABrokenNestedFieldIsNamedInTheLog) {
  // The capture has to exist before Start, which is when the records are read and the complaint is
  // logged.
  engine::LogCapture log(app().log());
  Start();
  EXPECT_TRUE(log.Contains("C_Broken"));
  EXPECT_TRUE(log.Contains("Settings.gravty"));
}

TEST_F(Catalogue, LeavingTheMatchResetsTheStateAndReloadsEveryMap) {
  auto* match = Start();
  ASSERT_NE(match, nullptr);
  // From here to the exit each value is moved away from the one expected afterwards, so a reset
  // that skips one of them is noticed.
  app().store().SetString("Current_Tournament", "Spring Cup");
  app().store().SetInt("Current_Tournament_Id", 7);
  match->UseMatchList({"a", "b"});
  match->AddQualified("a");
  match->MaxPlayers = 2;
  match->CountRoomPlayer();
  match->CountRoomPlayer();
  match->includeBots = false;
  match->customMaps = true;
  match->ExitMatch();
  EXPECT_TRUE(match->currentNames().empty());
  EXPECT_TRUE(match->qualifiedNames().empty());
  EXPECT_EQ(match->MaxPlayers, 0);
  EXPECT_EQ(match->currentRoom_PlayerCount(), 0);
  EXPECT_TRUE(match->includeBots);
  EXPECT_FALSE(match->customMaps);
  EXPECT_FALSE(app().store().HasKey("Current_Tournament"));
  EXPECT_FALSE(app().store().HasKey("Current_Tournament_Id"));
  // After leaving, the list also holds the inactive Caves, while GetAllMapsData still gives just
  // the active maps. Broken is in neither.
  EXPECT_EQ(NamesOf(match->mapsData), (std::vector<std::string>{"Hills", "Caves", "Bridge"}));
  EXPECT_EQ(NamesOf(match->GetAllMapsData()), (std::vector<std::string>{"Hills", "Bridge"}));
}

TEST_F(Catalogue, ASecondMatchStateRemovesItselfAndTheFirstKeepsItsLists) {
  auto* match = Start();
  match->UseMatchList({"kept"});
  peers->With(0, [&](engine::App& a) { a.Instantiate("RunTimeManager"); });
  // Gives the second object time to remove itself before the instances are counted.
  peers->Tick(2);
  game::RunTimeManager* now = nullptr;
  peers->With(0, [&](engine::App&) { now = game::RunTimeManager::Instance(); });
  // The same pointer as before, so the first object survived and was not replaced by a copy of its
  // lists.
  EXPECT_EQ(now, match);
  EXPECT_EQ(now->currentNames(), std::vector<std::string>{"kept"});
  EXPECT_EQ(app().FindObjectsOfType<game::RunTimeManager>().size(), 1u);
}

TEST(MapContent, TheTestCourseRecordNamesALoadableScene) {
  TempDir user;
  engine::App app(testing_support::TestAppOptions(user));
  auto maps = app.resources().LoadAll<MapData>(game::RunTimeManager::kMapDataPath);
  // Without this an empty folder would pass, as the loop below would check nothing.
  ASSERT_FALSE(maps.empty());
  for (const auto& map : maps) {
    // The map's name doubles as the name of its scene, so a record without a matching scene could
    // be chosen but not loaded.
    EXPECT_TRUE(app.scenes().Exists(map.mapName)) << map.mapName;
  }
}

// A match size with its round kind, and the number of names expected to fill the quota.
struct QuotaCase {
  int names;
  GameModeType mode;
  int quota;
};

class Quota : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(Quota, FollowsTheMatchSize) {
  const auto& c = GetParam();
  EXPECT_EQ(game::RulesFor(c.mode).Quota(c.names, 3), c.quota);
}

// In the larger matches the quota is half the names, rounded down: 11 give 5. Small matches have
// their own numbers: with five names a race takes three and a survival round two, with four they
// take three and one, and with three both take one. A single name still gives a quota of 1, not 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Quota,
    ::testing::Values(
        QuotaCase{20, GameModeType::FinishLine, 10}, QuotaCase{20, GameModeType::Survival, 10},
        QuotaCase{11, GameModeType::FinishLine, 5}, QuotaCase{6, GameModeType::Survival, 3},
        QuotaCase{5, GameModeType::FinishLine, 3}, QuotaCase{5, GameModeType::Custom, 3},
        QuotaCase{5, GameModeType::Survival, 2}, QuotaCase{4, GameModeType::FinishLine, 3},
        QuotaCase{4, GameModeType::Survival, 1}, QuotaCase{3, GameModeType::FinishLine, 1},
        QuotaCase{3, GameModeType::Survival, 1}, QuotaCase{1, GameModeType::FinishLine, 1}));

// Kinds are names: one nobody registered is no error in the record, and plays as a race.
TEST(RoundKinds, AKindNobodyRegisteredPlaysAsARace) {
  // Reading accepts a name without a registered kind and keeps it. Find then gives null, while
  // RulesFor falls back to the race rules, so callers of RulesFor need no check of their own.
  GameModeType snowball = nlohmann::json("Snowball").get<GameModeType>();
  EXPECT_EQ(snowball.name(), "Snowball");
  EXPECT_EQ(game::RoundKinds().Find(snowball), nullptr);
  EXPECT_EQ(game::RulesFor(snowball).kind(), GameModeType::FinishLine);
  EXPECT_EQ(nlohmann::json(GameModeType::Survival), "Survival");
  // Numbers stand for kinds only from 0 to 2, so 3 is refused, and so is an empty name.
  EXPECT_THROW(nlohmann::json(3).get<GameModeType>(), nlohmann::json::exception);
  EXPECT_THROW(nlohmann::json("").get<GameModeType>(), nlohmann::json::exception);
}

// Records written with the kinds' numbers read as the same kinds.
TEST(RoundKinds, TheNumberedKindsReadAsTheirNames) {
  EXPECT_EQ(nlohmann::json(0).get<GameModeType>(), GameModeType::Survival);
  EXPECT_EQ(nlohmann::json(1).get<GameModeType>(), GameModeType::FinishLine);
  EXPECT_EQ(nlohmann::json(2).get<GameModeType>(), GameModeType::Custom);
  EXPECT_THROW(nlohmann::json(-1).get<GameModeType>(), nlohmann::json::exception);
}

struct TimeCase {
  float seconds;
  const char* text;
};

class TimerText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimerText, ShowsWholeMinutesAndSeconds) {
  EXPECT_EQ(game::CanvasGameManager::FormatTime(GetParam().seconds), GetParam().text);
}

// Seconds are cut off and not rounded: 179.99 shows 02:59. A time below zero shows 00:00, and
// minutes run on past an hour, so 6000 seconds show 100:00.
INSTANTIATE_TEST_SUITE_P(Table, TimerText,
                         ::testing::Values(TimeCase{180.0f, "03:00"}, TimeCase{179.99f, "02:59"},
                                           TimeCase{65.5f, "01:05"}, TimeCase{9.0f, "00:09"},
                                           TimeCase{0.0f, "00:00"}, TimeCase{-1.0f, "00:00"},
                                           TimeCase{6000.0f, "100:00"}));

TEST(FinishTimes, TheLargestIsFoundAtItsFirstOccurrenceAndAnEmptyListIsAnError) {
  TempDir user;
  engine::App app(testing_support::TestAppOptions(user));
  engine::AppScope scope(app);
  auto& holder = app.CreateObject("Round");
  auto& round = holder.AddComponent<GameManager>();
  // The result is a position, not a time: 9 stands at 1 and at 3, and the first one wins.
  EXPECT_EQ(round.FindMaxFinishTime({5, 9, 2, 9}), 1);
  EXPECT_EQ(round.FindMaxFinishTime({7}), 0);
  engine::LogCapture log(app.log());
  // The -1 marks an empty list and must not be used as an index.
  EXPECT_EQ(round.FindMaxFinishTime({}), -1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "No finish times recorded."));
}

}  // namespace
