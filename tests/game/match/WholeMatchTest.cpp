// A whole match over the room relay: two players and eighteen bots from the map loader to the
// podium, the second player's peer slower at every scene change than the first, and a third
// peer that joins the room while the first map loads and watches.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/GameComponents.h"
#include "game/match/MatchStart.h"
#include "game/match/RunTimeManager.h"
#include "game/match/WinManager.h"
#include "game/player/NameTag.h"
#include "tests/game/match/MatchRoom.h"
#include "tests/support/RoomHarness.h"

namespace {

using game::RunTimeManager;

constexpr size_t kPlayers = 2;
constexpr size_t kWatcher = 2;
constexpr size_t kSlowPeer = 1;
constexpr int kSeats = 20;
// How long the slow peer is busy at each scene change, its own or the first peer's.
constexpr int kSlowFrames = 40;
constexpr const char* kRoom = "match";

// What one peer went through, as its scene loads and round results told it.
struct PeerLog {
  std::vector<std::vector<std::string>> matchLists;  // at each map loader
  std::vector<std::vector<std::string>> qualified;   // each round's, as settled
  std::vector<std::string> maps;
  std::vector<std::string> podium;
  std::vector<int64_t> arrivals;  // the harness's time at each scene load
  bool atWinner = false;
};

class WholeMatchTest : public ::testing::Test {
 protected:
  WholeMatchTest() : h_(Options()) {
    logs_.resize(h_.size());
    for (const auto& record :
         h_.app(0).resources().LoadAll<game::MapData>(RunTimeManager::kMapDataPath)) {
      mapScenes_.insert(record.mapName);
    }
    for (size_t i = 0; i < h_.size(); ++i) {
      h_.app(i).scenes().sceneLoaded.AddListener(
          [this, i](engine::Scene& scene) { OnSceneLoaded(i, scene.name()); });
    }
  }

  testing_support::RoomHarness::Options Options() {
    testing_support::RoomHarness::Options room;
    room.peers.peers = 3;
    room.peers.registry = game::MakeGameRegistry();
    room.link.latencyMicros = 30000;
    auto posts = posts_;
    room.peers.setUp = [posts](engine::App& app, int index) {
      app.AddService(std::make_unique<engine::Physics>(app));
      engine::Input::Of(app);
      app.AddService<game::MatchBackend>(std::make_unique<match_testing::ScriptedBackend>(
          app, static_cast<size_t>(index), posts, match_testing::BackendScript{}));
      app.scenes().AddSceneDocument("Start", nlohmann::json{{"objects", nlohmann::json::array()}});
      app.scenes().LoadSceneImmediately("Start");
      app.Instantiate("RunTimeManager");
      app.Instantiate("LoadingMapScreen");
    };
    room.peers.holdFrame = [this](size_t index) {
      if (index == kWatcher && watcherDone_) return true;
      if (index != kSlowPeer || slowHold_ == 0) return false;
      --slowHold_;
      ++heldFrames_;
      return true;
    };
    return room;
  }

  void OnSceneLoaded(size_t peer, const std::string& scene) {
    if (peer == 0 || peer == kSlowPeer) slowHold_ = kSlowFrames;
    logs_[peer].arrivals.push_back(h_.peers().nowMicros());
    RunTimeManager* match = Match(peer);
    if (!match) return;
    PeerLog& log = logs_[peer];
    if (scene == game::MatchStart::kFirstScene) log.matchLists.push_back(match->currentNames());
    if (scene == RunTimeManager::kFinalScene) log.atWinner = true;
    if (peer == 0 && firstMap_.empty() && mapScenes_.count(scene)) firstMap_ = scene;
  }

  RunTimeManager* Match(size_t peer) {
    RunTimeManager* found = nullptr;
    h_.peers().With(peer, [&](engine::App&) { found = RunTimeManager::Instance(); });
    return found;
  }

  // The names on the podium's places, first place first.
  std::vector<std::string> Podium(size_t peer) {
    std::vector<std::string> names;
    auto* win = h_.app(peer).FindObjectOfType<game::WinManager>();
    if (!win) return names;
    for (const auto& point : win->spawnPoints) {
      if (!point.Get()) continue;
      for (const auto& child : point->children()) {
        if (auto* tag = child->GetComponent<game::NameTag>()) names.push_back(tag->text);
      }
    }
    return names;
  }

  std::map<std::string, int> Characters(size_t peer) {
    std::map<std::string, int> names;
    for (auto* character : h_.app(peer).FindObjectsWithTag("Player")) {
      auto* tag = character->GetComponent<game::NameTag>();
      ++names[tag ? tag->text : ""];
    }
    return names;
  }

  std::shared_ptr<std::vector<match_testing::Post>> posts_ =
      std::make_shared<std::vector<match_testing::Post>>();
  int slowHold_ = 0;
  int heldFrames_ = 0;
  bool watcherDone_ = false;
  std::string firstMap_;
  std::set<std::string> mapScenes_;
  std::vector<PeerLog> logs_;
  testing_support::RoomHarness h_;
};

TEST_F(WholeMatchTest, BothPlayersSeeTheSameMatchAndAWatcherWhoJoinsLateSeesEveryCharacter) {
  ASSERT_TRUE(h_.ConnectAll());
  net::RoomOptions room;
  room.maxPlayers = kSeats;
  h_.client(0).CreateRoom(kRoom, room);
  ASSERT_TRUE(h_.RunUntil([&] { return h_.client(0).InRoom(); }, 500));
  h_.client(1).JoinRoom(kRoom);
  ASSERT_TRUE(h_.RunUntil([&] { return h_.client(1).InRoom(); }, 500));
  for (size_t i = 0; i < kPlayers; ++i) {
    Match(i)->roundRecorded.AddListener([this, i](const game::RoundResult& result) {
      logs_[i].qualified.push_back(result.qualified);
      logs_[i].maps.push_back(result.map);
    });
    h_.peers().With(i, [&](engine::App&) { Match(i)->UpdateMaxPlayers(); });
  }
  // The master names a bot for every free seat; the calls reach both peers.
  ASSERT_TRUE(h_.RunUntil(
      [&] {
        return Match(0)->currentNames().size() == kSeats &&
               Match(1)->currentNames() == Match(0)->currentNames();
      },
      500));
  for (size_t i = 0; i < kPlayers; ++i) {
    h_.peers().With(i, [&](engine::App&) { ASSERT_TRUE(game::MatchStart::Begin(*Match(i))); });
  }

  // The watcher joins once the first map is chosen and loading, and loads it itself.
  ASSERT_TRUE(h_.RunUntil([&] { return !firstMap_.empty(); }, 50 * 60));
  h_.client(kWatcher).JoinRoom(kRoom);
  ASSERT_TRUE(h_.RunUntil([&] { return h_.client(kWatcher).InRoom(); }, 500));
  h_.peers().With(kWatcher, [&](engine::App& app) {
    Match(kWatcher)->UseMatchList(Match(0)->currentNames());
    app.scenes().LoadScene(firstMap_);
  });
  std::map<std::string, int> everyone;
  for (const auto& name : Match(0)->currentNames()) everyone[name] = 1;
  ASSERT_TRUE(h_.RunUntil([&] { return Characters(kWatcher) == everyone; }, 50 * 30))
      << "the watcher sees " << Characters(kWatcher).size() << " characters";
  EXPECT_EQ(h_.app(kWatcher).scenes().activeSceneName(), firstMap_);
  h_.client(kWatcher).LeaveRoom();
  ASSERT_TRUE(h_.RunUntil([&] { return !h_.client(kWatcher).InRoom(); }, 500));
  watcherDone_ = true;

  ASSERT_TRUE(h_.RunUntil([&] { return logs_[0].atWinner && logs_[1].atWinner; }, 50 * 900))
      << "peer 0 in " << h_.app(0).scenes().activeSceneName() << ", peer 1 in "
      << h_.app(1).scenes().activeSceneName();
  h_.RunUntil([] { return false; }, 50 * 2);
  for (size_t i = 0; i < kPlayers; ++i) {
    logs_[i].podium = Podium(i);
  }
  // The second peer came into every scene after the first, the map loader, the qualification and
  // the podium included.
  ASSERT_EQ(logs_[1].arrivals.size(), logs_[0].arrivals.size());
  for (size_t k = 0; k < logs_[0].arrivals.size(); ++k) {
    EXPECT_GT(logs_[1].arrivals[k], logs_[0].arrivals[k]) << "scene load " << k;
  }
  EXPECT_EQ(logs_[1].matchLists, logs_[0].matchLists);
  EXPECT_EQ(logs_[1].qualified, logs_[0].qualified);
  EXPECT_EQ(logs_[1].maps, logs_[0].maps);
  EXPECT_EQ(logs_[1].podium, logs_[0].podium);
  ASSERT_FALSE(logs_[0].qualified.empty());
  EXPECT_EQ(logs_[0].podium, logs_[0].qualified.back());
  EXPECT_EQ(logs_[0].maps.size(), 3u) << "20, 10 and 5 names: three rounds";
  ASSERT_FALSE(logs_[0].matchLists.empty());
  EXPECT_EQ(logs_[0].matchLists.front().size(), static_cast<size_t>(kSeats));
}

}  // namespace
