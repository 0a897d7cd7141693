/*
 * Plays the "Qualification" scene on two or three simulated peers in one room and compares what
 * each of them went through. Build gives every peer the same match list and qualified list and
 * hooks its listeners before it connects the room; Load then opens the scene on the chosen peers.
 * From there the listeners fill one Record per peer while a test ticks the harness until a
 * condition holds, after which it reads the records and the live objects. Build has to come before
 * Load, since the show's events are hooked from the sceneLoaded handler.
 */
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/anim/AnimComponents.h"
#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/GameComponents.h"
#include "game/items/ItemCatalogue.h"
#include "game/items/PlayerSkin.h"
#include "game/match/MatchRpc.h"
#include "game/match/QualifiedManager.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkView.h"
#include "tests/support/RoomHarness.h"

namespace game::testing {
namespace {

using nlohmann::json;
using testing_support::RoomHarness;

constexpr const char* kScene = "Qualification";
// 50 * 40 gives 2000 ticks, the limit handed to RunUntil, so that an event that does not come
// fails its test instead of looping on.
constexpr int kMaxTicks = 50 * 40;

// One platformBroken event. The stand is the name's index in the match list, counted from 0, while
// the platform objects count from 1: stand 0 is Platform01. The time is that peer's own simulated
// clock.
struct Fall {
  std::string name;
  int stand;
  double time;
};

// What one peer's qualification went through, as its manager and its log told it.
struct Record {
  // Negative means it has not happened yet; tests wait for showEnd to rise above 0.
  double sceneStart = -1.0;
  // A list rather than one time, so that a show started twice is seen as two entries.
  std::vector<double> showStarts;
  double showEnd = -1.0;
  std::vector<Fall> falls;
  std::vector<int> standing;
  // Which platforms were left when the show started.
  std::vector<std::string> platformsAtShow;
  std::vector<std::string> log;
};

RoomHarness::Options Options(int peers) {
  RoomHarness::Options options;
  options.peers.peers = peers;
  options.peers.registry = game::MakeGameRegistry();
  options.peers.logToConsole = std::getenv("PARTYRUN_TEST_LOG") != nullptr;
  // 20,000 microseconds are 20 ms, so a property or an RPC needs some ticks to reach the other
  // peers. That is why the tests tick between sending something and looking at its effect.
  options.link.latencyMicros = 20'000;
  options.peers.setUp = [](engine::App& app, int) {
    app.AddService(std::make_unique<engine::Physics>(app));
    engine::InstallAnimation(app);
    engine::Input::Of(app);
    engine::AppScope scope(app);
    // An empty scene for Build to put the match state in; a peer that is not passed to Load stays
    // here.
    app.scenes().AddSceneDocument("Start", json{{"objects", json::array()}});
    // The scene after this one stands empty here: what follows is the map loader's business.
    app.scenes().AddSceneDocument(QualifiedManager::kNextScene, json{{"objects", json::array()}});
  };
  return options;
}

// A room whose match list is the peers' players, then bots; the round that was just played left
// `qualified`.
class QualificationTest : public ::testing::Test {
 protected:
  // Build(2, 8, ...) makes the list player0, player1, Bot1 to Bot8. The qualified names must come
  // from that list, in the order they qualified. A failed ASSERT returns from this method alone,
  // which is why it returns void.
  void Build(int peers, int bots, std::vector<std::string> qualified, bool includeBots = true) {
    h_ = std::make_unique<RoomHarness>(Options(peers));
    qualified_ = std::move(qualified);
    for (int i = 0; i < peers; ++i) names_.push_back("player" + std::to_string(i));
    for (int i = 1; i <= bots; ++i) names_.push_back("Bot" + std::to_string(i));
    // Sized before any Listen call and not grown afterwards: the handlers keep references to its
    // elements, which a reallocation would leave dangling.
    records_.resize(static_cast<size_t>(peers));
    for (int i = 0; i < peers; ++i) {
      h_->peers().With(i, [&](engine::App& app) {
        app.scenes().LoadSceneImmediately("Start");
        app.Instantiate("RunTimeManager");
        app.Instantiate("LoadingMapScreen");
        auto* match = RunTimeManager::Instance();
        match->includeBots = includeBots;
        // Each peer is handed both lists directly, so they agree from the start without any
        // message between peers. The list of the round goes in first, then who qualified from it.
        match->UseMatchList(names_);
        match->SettleQualified(qualified_);
        Listen(static_cast<size_t>(i));
      });
    }
    ASSERT_TRUE(h_->ConnectAll());
    ASSERT_TRUE(h_->JoinAll("qualification", 500, static_cast<int>(names_.size())));
  }

  // Hooks a peer's log at once, but its manager's events only when the scene has loaded, because
  // the manager does not exist before that. Other scenes, such as "Start", are passed over by
  // name.
  void Listen(size_t peer) {
    engine::App& app = h_->app(peer);
    app.log().AddListener(
        [this, peer](const engine::LogLine& line) { records_[peer].log.push_back(line.text); });
    app.scenes().sceneLoaded.AddListener([this, peer, &app](engine::Scene&) {
      if (app.scenes().activeSceneName() != kScene) return;
      auto* manager = app.FindObjectOfType<QualifiedManager>();
      if (!manager) return;
      Record& record = records_[peer];
      record.sceneStart = app.time().time();
      manager->showStarted.AddListener([&record, &app] {
        record.showStarts.push_back(app.time().time());
        // Looks for all twenty platform names, padded to two digits: 7 gives "Stands/Platform07".
        // A platform that can still be found but is already being destroyed counts as gone.
        for (int i = 1; i <= 20; ++i) {
          std::string platform =
              "Stands/Platform" + std::string(i < 10 ? "0" : "") + std::to_string(i);
          if (auto* found = app.Find(platform); found && !found->destroying()) {
            record.platformsAtShow.push_back(platform);
          }
        }
      });
      manager->platformBroken.AddListener([&record, &app](const std::string& name, int stand) {
        record.falls.push_back({name, stand, app.time().time()});
      });
      manager->standingChanged.AddListener([&record](int n) { record.standing.push_back(n); });
      manager->showEnded.AddListener([&record, &app] { record.showEnd = app.time().time(); });
    });
  }

  // LoadScene takes effect on later ticks, so callers must run the harness before they use
  // Manager. Leaving a peer out is how a test makes one that stays in the room without coming to
  // the scene.
  void Load(std::vector<size_t> peers) {
    for (size_t i : peers) {
      h_->peers().With(i, [](engine::App& app) { app.scenes().LoadScene(kScene); });
    }
  }

  // Instance() depends on which App is current, and every peer has a match state of its own, so it
  // is read inside With and the pointer is carried out.
  RunTimeManager* Match(size_t peer) {
    RunTimeManager* found = nullptr;
    h_->peers().With(peer, [&](engine::App&) { found = RunTimeManager::Instance(); });
    return found;
  }

  // Null until the scene has loaded on that peer, which tests also use as a condition to wait for.
  QualifiedManager* Manager(size_t peer) {
    return h_->app(peer).FindObjectOfType<QualifiedManager>();
  }

  bool InScene(std::vector<size_t> peers, const std::string& scene) {
    for (size_t i : peers) {
      auto& scenes = h_->app(i).scenes();
      // A peer with a load still under way does not count as being in a scene, even if the active
      // name already matches.
      if (scenes.loading() || scenes.activeSceneName() != scene) return false;
    }
    return true;
  }

  // The display character of a name on a peer.
  engine::GameObject* Character(size_t peer, const std::string& name) {
    for (auto* skin : h_->app(peer).FindObjectsOfType<PlayerSkin>()) {
      if (skin->gameObject().name() == name) return &skin->gameObject();
    }
    return nullptr;
  }

  // Sends the operation through the view on the manager's own object, several times in a row if
  // asked, as that peer. The peer must already be in the scene, because Manager's result is used
  // without a check.
  void Send(size_t peer, const char* operation, net::RpcMode mode, int times = 1) {
    h_->peers().With(peer, [&](engine::App&) {
      auto* view = Manager(peer)->GetComponent<net::NetworkView>();
      for (int i = 0; i < times; ++i) view->RPC(operation, mode);
    });
  }

  // Walks the match list, so the result has the order in which the platforms should break, not an
  // order of qualification. In the first test it gives player0, Bot2, Bot4, Bot5 and Bot7, whose
  // list indices are 0, 3, 5, 6 and 8.
  std::vector<std::string> Eliminated() const {
    std::vector<std::string> out;
    for (const auto& name : names_) {
      if (std::find(qualified_.begin(), qualified_.end(), name) == qualified_.end()) {
        out.push_back(name);
      }
    }
    return out;
  }

  // Compares whole lines, not parts of them.
  bool Logged(size_t peer, const std::string& text) const {
    const auto& log = records_[peer].log;
    return std::find(log.begin(), log.end(), text) != log.end();
  }

  // Declared before the harness: the peers log into them until the harness is gone.
  std::vector<std::string> names_;
  std::vector<std::string> qualified_;
  std::vector<Record> records_;
  std::unique_ptr<RoomHarness> h_;
};

// Gives an empty string when the character, its skin component or the skin data is missing, so a
// lost character shows up as a failed comparison.
std::string SkinOf(engine::GameObject* character) {
  auto* skin = character ? character->GetComponent<PlayerSkin>() : nullptr;
  return skin && skin->mySkinData ? skin->mySkinData->property.itemName : "";
}

// Empty stands for no accessory as well as for no character; the first test checks SkinOf on the
// same character beforehand, which tells the two apart.
std::string AccessoryOf(engine::GameObject* character) {
  auto* skin = character ? character->GetComponent<PlayerSkin>() : nullptr;
  return skin && skin->myAccessoryData ? skin->myAccessoryData->property.itemName : "";
}

TEST_F(QualificationTest, TheEliminatedFallOneByOneInMatchListOrderAndTheQualifiedDance) {
  // Ten names, five qualified in this order; the eliminated stand at 0, 3, 5, 6 and 8.
  Build(2, 8, {"Bot3", "player1", "Bot1", "Bot6", "Bot8"});
  // The looks the room recorded during the match: player 1 wore nothing chosen and has none; a
  // bot's skin that the catalogue no longer has; a look of a bot written by a player's peer.
  h_->client(0).SetRoomProperties({{"Skin_player0", net::Value(std::string("Astronaut"))},
                                   {"Accessory_player0", net::Value(std::string("Top Hat"))},
                                   {"Skin_Bot1", net::Value(std::string("Frog"))},
                                   {"Accessory_Bot1", net::Value(std::string(""))},
                                   {"Skin_Bot2", net::Value(std::string("Gone Skin"))}});
  // Lets the first records cross the link before peer 1 writes its own.
  h_->Tick(10);
  // Peer 1 plays player1, so a look it writes for Bot3 must be ignored: Bot3 is expected in
  // "Classic" below, not "Robot".
  h_->client(1).SetRoomProperties({{"Skin_Bot3", net::Value(std::string("Robot"))}});
  h_->Tick(10);
  // Set on peer 1 alone. Peer 0 knows nothing of this item, so player1 plays it on its own peer
  // and an ordinary dance on the other.
  h_->peers().With(1, [&](engine::App& app) {
    Match(1)->animData = ItemCatalogue::Of(app).FindAnimation("Classic Idle");
  });
  ASSERT_NE(Match(1)->animData, nullptr);
  Load({0, 1});
  ASSERT_TRUE(
      h_->RunUntil([&] { return records_[0].showEnd > 0 && records_[1].showEnd > 0; }, kMaxTicks));

  std::vector<std::string> eliminated = Eliminated();
  for (size_t peer : {0u, 1u}) {
    const Record& record = records_[peer];
    SCOPED_TRACE("peer " + std::to_string(peer));
    ASSERT_EQ(record.showStarts.size(), 1u);
    EXPECT_EQ(record.platformsAtShow.size(), names_.size())
        << "the platforms beyond the ten names are gone before the show";
    EXPECT_EQ(record.platformsAtShow.back(), "Stands/Platform10");
    ASSERT_EQ(record.falls.size(), eliminated.size());
    std::vector<int> stands;
    for (size_t k = 0; k < record.falls.size(); ++k) {
      EXPECT_EQ(record.falls[k].name, eliminated[k]);
      stands.push_back(record.falls[k].stand);
      if (k > 0) {
        // Falls come 0.2 s apart; the tolerance is a little more than one 1/60 s frame, as a fall
        // can only land on a frame.
        EXPECT_NEAR(record.falls[k].time - record.falls[k - 1].time, 0.2, 0.021);
      }
    }
    EXPECT_EQ(stands, (std::vector<int>{0, 3, 5, 6, 8}));
    // Frame times are summed in floating point, so a wait of exactly 2 s may read a hair
    // under 2 depending on the frame the show started on; a frame early would be 1/60 s short.
    EXPECT_GE(record.falls[0].time - record.showStarts[0], 2.0 - 1e-3) << "after the drum roll";
    // The full ten first, then one less for each of the five falls, so six values.
    EXPECT_EQ(record.standing, (std::vector<int>{10, 9, 8, 7, 6, 5}));

    // Real falls: the broken platform's pieces and its character went down, the others stayed.
    engine::App& app = h_->app(peer);
    // Platform01 carried player0, the first eliminated, and must have dropped; Platform02 carries
    // player1, who qualified, and its tile must still lie where it was.
    EXPECT_LT(app.Find("Stands/Platform01/Tile1")->transform().position().y, -2.0f);
    EXPECT_NEAR(app.Find("Stands/Platform02/Tile1")->transform().position().y, -0.2f, 1e-3f);
    EXPECT_LT(Character(peer, "player0")->transform().position().y, -2.0f);
    EXPECT_GT(Character(peer, "Bot1")->transform().position().y, 0.5f);

    // Dressed from the room's record; no record, an unknown item or a record its player did not
    // write: the defaults.
    EXPECT_EQ(SkinOf(Character(peer, "player0")), "Astronaut");
    EXPECT_EQ(AccessoryOf(Character(peer, "player0")), "Top Hat");
    EXPECT_EQ(SkinOf(Character(peer, "Bot1")), "Frog");
    EXPECT_EQ(AccessoryOf(Character(peer, "Bot1")), "");
    // player1 and Bot4 have no record, Bot2's item is not in the catalogue, and Bot3's record came
    // from the wrong peer.
    for (const char* plain : {"player1", "Bot2", "Bot3", "Bot4"}) {
      EXPECT_EQ(SkinOf(Character(peer, plain)), "Classic") << plain;
      EXPECT_EQ(AccessoryOf(Character(peer, plain)), "") << plain;
    }

    for (const auto& name : qualified_) {
      auto* animator = Character(peer, name)->GetComponentInChildren<engine::Animator>();
      std::string state = animator->currentState().name;
      if (peer == 1 && name == "player1") {
        EXPECT_EQ(animator->runtimeController()->name, Match(1)->animData->animClip);
        EXPECT_EQ(state, QualifiedManager::kOwnAnimationState) << "its own animation item";
      } else {
        EXPECT_TRUE(state == "Dance 1" || state == "Dance 2") << name << " plays " << state;
      }
    }
  }

  ASSERT_TRUE(h_->RunUntil(
      [&] {
        return InScene({0, 1}, QualifiedManager::kNextScene);
      },
      kMaxTicks));
  for (size_t peer : {0u, 1u}) {
    // The next round's list is the qualified list in its own order, Bot3 first, not the old match
    // list filtered down. The qualified list is then empty for the coming round, and MaxPlayers
    // follows the five names left.
    EXPECT_EQ(Match(peer)->currentNames(), qualified_) << "in order of qualification";
    EXPECT_TRUE(Match(peer)->qualifiedNames().empty());
    EXPECT_EQ(Match(peer)->MaxPlayers, 5);
    EXPECT_TRUE(Match(peer)->currentPlayersObj().empty());
  }
}

// Sends spare copies of both RPCs and checks that the show starts once, each of the three
// eliminated falls once, and the list is narrowed once.
TEST_F(QualificationTest, TheShowRunsOnceAndTheListNarrowsOnceWhateverTheCopies) {
  Build(2, 4, {"Bot2", "player0", "Bot4"});
  Load({0, 1});
  ASSERT_TRUE(h_->RunUntil([&] { return Manager(0) && Manager(1); }, 100));
  // Gives both managers a moment to start before the spare calls go out, five in all.
  h_->Tick(2);
  // Late fallbacks and the master's own call all arrive.
  Send(0, rpc::kStartCheck, net::RpcMode::AllViaServer, 2);
  Send(1, rpc::kStartCheck, net::RpcMode::AllViaServer, 3);
  // Only the master moves the room on.
  Send(1, rpc::kLoadMap, net::RpcMode::AllBuffered);
  // Long enough for peer 1's call to arrive, so the checks that nobody moved and the list is still
  // whole mean it was refused, not that it was late.
  h_->Tick(20);
  EXPECT_TRUE(InScene({0, 1}, kScene));
  EXPECT_EQ(Match(0)->currentNames(), names_);
  ASSERT_TRUE(h_->RunUntil([&] { return records_[0].showEnd > 0; }, kMaxTicks));
  // A hand-over or a replay can deliver the move on more than once.
  Send(0, rpc::kLoadMap, net::RpcMode::AllBuffered, 3);
  ASSERT_TRUE(h_->RunUntil(
      [&] {
        return InScene({0, 1}, QualifiedManager::kNextScene);
      },
      kMaxTicks));
  for (size_t peer : {0u, 1u}) {
    SCOPED_TRACE("peer " + std::to_string(peer));
    EXPECT_EQ(records_[peer].showStarts.size(), 1u);
    EXPECT_EQ(records_[peer].falls.size(), Eliminated().size());
    // If a repeated move narrowed the list again from the emptied qualified list, this comparison
    // would fail.
    EXPECT_EQ(Match(peer)->currentNames(), qualified_);
    EXPECT_TRUE(Match(peer)->qualifiedNames().empty());
  }
}

TEST_F(QualificationTest, APeerThatNeverReportsHoldsEachWaitForSevenSecondsOnly) {
  // No bots: every name is a player, and player 2's peer never comes to the scene.
  Build(3, 0, {"player1", "player0"}, false);
  Load({0, 1});
  ASSERT_TRUE(h_->RunUntil([&] { return records_[0].showEnd > 0; }, kMaxTicks));
  for (size_t peer : {0u, 1u}) {
    ASSERT_EQ(records_[peer].showStarts.size(), 1u);
    // Measured on one peer's clock, from its scene load to its show start. With player 2 absent
    // the show has to wait out the full seven seconds.
    double waited = records_[peer].showStarts[0] - records_[peer].sceneStart;
    EXPECT_GE(waited, 7.0) << peer;
    EXPECT_LT(waited, 7.3) << peer;
  }
  ASSERT_TRUE(h_->RunUntil(
      [&] {
        return InScene({0, 1}, QualifiedManager::kNextScene);
      },
      kMaxTicks));
  // Runs from the end of peer 0's show until both peers stand in the next scene, so it covers the
  // seven second wait and the move itself.
  double after = h_->app(0).time().time() - records_[0].showEnd;
  EXPECT_GE(after, 7.5) << "the missing peer's end of the show is waited for";
  EXPECT_LT(after, 8.0);
  EXPECT_EQ(Match(1)->currentNames(), qualified_);
}

TEST_F(QualificationTest, APeerLeavingDuringTheShowCountsAsHavingSeenIt) {
  Build(3, 0, {"player1", "player0"}, false);
  Load({0, 1, 2});
  // Peer 2 leaves after the first fall, so the start check has been met by all three and only the
  // wait at the end of the show is tested.
  ASSERT_TRUE(h_->RunUntil([&] { return !records_[0].falls.empty(); }, kMaxTicks));
  h_->client(2).LeaveRoom();
  ASSERT_TRUE(h_->RunUntil(
      [&] {
        return InScene({0, 1}, QualifiedManager::kNextScene);
      },
      kMaxTicks));
  for (size_t peer : {0u, 1u}) {
    EXPECT_TRUE(Logged(peer, "Player left the room: player2")) << peer;
    // Nobody waited for the one who left.
    EXPECT_LT(h_->app(peer).time().time() - records_[peer].showEnd, 1.5) << peer;
    EXPECT_EQ(Match(peer)->currentNames(), qualified_) << peer;
  }
}

TEST_F(QualificationTest, LosingTheConnectionLeavesTheMatchForTheLoadingScene) {
  Build(2, 2, {"player0", "Bot1"});
  Load({0, 1});
  // The connection is cut while the show is running on peer 1; that peer must drop both lists and
  // go to "Loading" by itself.
  ASSERT_TRUE(h_->RunUntil([&] { return !records_[1].showStarts.empty(); }, kMaxTicks));
  h_->client(1).Disconnect();
  ASSERT_TRUE(h_->RunUntil([&] { return InScene({1}, "Loading"); }, kMaxTicks));
  EXPECT_TRUE(Match(1)->disconnected);
  EXPECT_TRUE(Match(1)->currentNames().empty());
  EXPECT_TRUE(Match(1)->qualifiedNames().empty());
}

}  // namespace
}  // namespace game::testing
