/*
 * Checks the state a match keeps in RunTimeManager: whether it gives crowns, its list of names,
 * the count of arrivals, the master role, the loading overlay and the result report. Most tests
 * run several peers in one process, act as one of them, tick the harness and then read the others'
 * copies, because a change has to travel through the room before the rest can see it. The report
 * test instead runs a single app against a real HTTP server on a second thread.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "game/match/BotNameList.h"
#include "game/match/MatchBackend.h"
#include "game/match/MatchComponents.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkView.h"
#include "tests/game/match/MatchRoom.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using match_testing::MatchRoom;
using match_testing::MatchRoomOptions;

struct CrownCase {
  int maxPlayers;
  const char* customMaps;  // null: no such property
  bool tournament;
  bool crowns;
};

class Crowns : public ::testing::TestWithParam<CrownCase> {};

// The size and the map list go in with the room's creation, while the tournament flag is a field
// of the match itself and is set by hand once the peer is in the room.
TEST_P(Crowns, FollowTheRoomsSizeMapListAndTournament) {
  const auto& c = GetParam();
  testing_support::RoomHarness h(match_testing::RoomOptions(match_testing::Options(1)));
  h.peers().With(0, [](engine::App& app) {
    app.scenes().AddSceneDocument("Start", nlohmann::json{{"objects", nlohmann::json::array()}});
    app.scenes().LoadSceneImmediately("Start");
    app.Instantiate("RunTimeManager");
  });
  ASSERT_TRUE(h.ConnectAll());
  net::RoomOptions options;
  options.maxPlayers = static_cast<uint8_t>(c.maxPlayers);
  // A null leaves the property out of the room altogether, which is a different case from a
  // property that is there.
  if (c.customMaps) options.properties["customMaps"] = net::Value(c.customMaps);
  h.client(0).CreateRoom("crowns", options);
  ASSERT_TRUE(h.RunUntil([&] { return h.client(0).InRoom(); }, 100));
  h.peers().With(0, [&](engine::App&) {
    auto* match = game::RunTimeManager::Instance();
    match->isTournament = c.tournament;
    EXPECT_EQ(match->CanRewardCrown(), c.crowns);
  });
}

// A room of 20 gives crowns where one of 10 does not, a custom map list takes them away even at
// 20, and a tournament gives them back in both cases.
INSTANTIATE_TEST_SUITE_P(Table, Crowns,
                         ::testing::Values(CrownCase{20, nullptr, false, true},
                                           CrownCase{10, nullptr, false, false},
                                           CrownCase{10, nullptr, true, true},
                                           CrownCase{20, "Hills,Caves", false, false},
                                           CrownCase{20, "Hills,Caves", true, true},
                                           CrownCase{20, "", false, true}));

// The peer never connects, so there is no room whose size or map list could speak against a crown.
TEST(MatchState, OutsideARoomEveryMatchGivesCrowns) {
  testing_support::RoomHarness h(match_testing::RoomOptions(match_testing::Options(1)));
  h.peers().With(0, [](engine::App& app) {
    app.scenes().AddSceneDocument("Start", nlohmann::json{{"objects", nlohmann::json::array()}});
    app.scenes().LoadSceneImmediately("Start");
    app.Instantiate("RunTimeManager");
    EXPECT_TRUE(game::RunTimeManager::Instance()->CanRewardCrown());
  });
}

TEST(MatchState, TheMatchListIsTheRoomsPlayersInOrderThenBotsAndArrivalsCountEverywhere) {
  MatchRoom room(match_testing::Options(3, 6));
  ASSERT_TRUE(room.SetUp());
  auto names = room.Names();
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"player0", "player1", "player2"}));
  // The master filled the room's three empty seats with names drawn from the bot name list
  // (Bot1 to Bot25), none twice, for every peer.
  std::set<std::string> bots(names.begin() + 3, names.end());
  // A set drops duplicates, so three entries left from three seats mean that no name was drawn
  // twice.
  EXPECT_EQ(bots.size(), 3u);
  for (const auto& bot : bots) {
    // A name without the prefix, or with no digits after it, becomes 0 and fails the range check;
    // Bot17 becomes 17 and passes.
    int number = bot.rfind("Bot", 0) == 0 ? std::atoi(bot.c_str() + 3) : 0;
    EXPECT_TRUE(number >= 1 && number <= 25) << bot;
  }
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->currentNames(), names) << "peer " << i;
    EXPECT_EQ(room.Match(i)->MaxPlayers, 6);
    EXPECT_EQ(room.Match(i)->GetRealPlayersInMatch(), 3);
  }
  // Only peer 1 makes the call. It counts itself without waiting for the network, so the other
  // peers' counts have to be read after ticks.
  room.As(1, [&] { room.Match(1)->IncrementJoin(); });
  EXPECT_EQ(room.Match(1)->joinMap(), 1) << "the sender counts at once";
  EXPECT_FALSE(room.Match(2)->hasIncreaseJoin && room.Match(2)->joinMap() == 1);
  ASSERT_TRUE(room.h.RunUntil([&] { return room.Match(2)->joinMap() == 1; }, 50));
  EXPECT_EQ(room.Match(0)->joinMap(), 1);
  EXPECT_TRUE(room.Match(1)->hasIncreaseJoin);
}

TEST(MatchState, FillingsDrawFromTheWholeBotNameList) {
  // Two rooms' fillings of seventeen seats from the fixture's 25 names: not the list's first
  // seventeen in file order, and not the same seventeen twice.
  std::vector<std::vector<std::string>> bots;
  for (uint64_t seed : {1u, 2u}) {
    auto options = match_testing::Options(3, 20);
    options.seed = seed;
    // Each pass builds a new room that differs from the last in its seed alone, so a different
    // filling can come only from the draw.
    MatchRoom room(options);
    ASSERT_TRUE(room.SetUp());
    auto names = room.Names();
    bots.emplace_back(names.begin() + 3, names.end());
  }
  std::vector<std::string> inFileOrder;
  for (int i = 1; i <= 17; ++i) inFileOrder.push_back("Bot" + std::to_string(i));
  EXPECT_NE(bots[0], inFileOrder);
  EXPECT_NE(bots[0], bots[1]);
}

TEST(MatchState, ABotNameIndexOutsideTheListOrNotFromTheMasterIsIgnored) {
  MatchRoom room(match_testing::Options(3, 6));
  ASSERT_TRUE(room.SetUp());
  auto names = room.Names();
  // Calls the RPC straight on the peer's view, past the master's own filling, so that an index no
  // normal filling would send reaches the receivers. It goes to all peers, and each must come to
  // the same decision or their match lists would drift apart.
  auto send = [&](size_t peer, int index) {
    room.As(peer, [&] {
      room.Match(peer)->GetComponent<net::NetworkView>()->RPC(game::BotNameList::kAddRpc,
                                                              net::RpcMode::AllViaServer, index);
    });
  };
  // Peer 2 sends none of the bad calls, so the warnings in its log show that the receiving side
  // does the checking.
  engine::LogCapture log(room.h.app(2).log());
  // The list has 25 names, so the valid indices run from 0 to 24: 25 is the first past the end and
  // -1 the last before the start.
  send(0, 25);
  send(0, -1);
  // Index 0 is within the list, which leaves the sender as the one reason to refuse this call.
  send(1, 0);  // player1's peer is not the master
  room.h.Tick(20);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->currentNames(), names) << "peer " << i;
    EXPECT_EQ(room.Match(i)->MaxPlayers, 6) << "peer " << i;
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "PUNAddBotNames with index 25 for 25"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "PUNAddBotNames with index -1"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "who is not the master client, ignored"));
  // The entry at the index of every peer's own list joins the match list.
  const auto& list = room.Match(0)->RoomBotNames().names();
  // Looks for the first name not yet in the match, since an index already drawn would add a second
  // bot of the same name. With three bots out of 25 names there is one to find, and its distance
  // from the start of the list is the index to send.
  auto unused = std::find_if(list.begin(), list.end(), [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) == names.end();
  });
  ASSERT_NE(unused, list.end());
  send(0, static_cast<int>(unused - list.begin()));
  room.h.Tick(20);
  names.push_back(*unused);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->currentNames(), names) << "peer " << i;
    // An accepted name also raises the match's size, here from 6 to 7.
    EXPECT_EQ(room.Match(i)->MaxPlayers, 7) << "peer " << i;
  }
}

TEST(MatchState, TheMasterRoleGoesToSomeoneElseAndNotWithASinglePlayer) {
  MatchRoom room(match_testing::Options(3, 3));
  ASSERT_TRUE(room.SetUp());
  int32_t master = room.h.client(0).LocalActor();
  room.As(0, [&] { room.Match(0)->SwitchMasterClient(); });
  // Waits on peer 2, which had no part in the switch, so the new master is known to have reached
  // the room and not just the caller.
  ASSERT_TRUE(
      room.h.RunUntil([&] { return room.h.client(2).CurrentRoom()->master != master; }, 100));
  EXPECT_NE(room.h.client(0).CurrentRoom()->master, master);

  testing_support::RoomHarness alone(match_testing::RoomOptions(match_testing::Options(1)));
  alone.peers().With(0, [](engine::App& app) {
    app.scenes().AddSceneDocument("Start", nlohmann::json{{"objects", nlohmann::json::array()}});
    app.scenes().LoadSceneImmediately("Start");
    app.Instantiate("RunTimeManager");
  });
  ASSERT_TRUE(alone.ConnectAll());
  ASSERT_TRUE(alone.JoinAll("alone"));
  alone.peers().With(0,
                     [](engine::App&) { game::RunTimeManager::Instance()->SwitchMasterClient(); });
  // Nobody else could take the role; the ticks give a mistaken handover time to show.
  alone.Tick(20);
  EXPECT_TRUE(alone.client(0).IsMasterClient());
}

TEST(MatchState, AMasterThatQuitsHandsTheRoleToAnotherPlayer) {
  MatchRoom room(match_testing::Options(3, 3));
  ASSERT_TRUE(room.SetUp());
  int32_t master = room.h.client(0).LocalActor();
  engine::LogCapture log(room.h.app(0).log());
  room.As(0, [&] { room.h.app(0).Quit(); });
  room.As(0, [&] { room.h.app(0).Quit(); });  // asked twice: handed over once
  ASSERT_TRUE(
      room.h.RunUntil([&] { return room.h.client(2).CurrentRoom()->master != master; }, 100));
  auto texts = log.Texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) {
                            return t.find("handing the role over") != std::string::npos;
                          }),
            1);
  // A peer that is not the master quits without touching the role.
  int32_t now = room.h.client(2).CurrentRoom()->master;
  // Peer 0 has quit, so the choice is between peers 1 and 2: whichever of them did not become the
  // master.
  size_t other = room.h.client(1).LocalActor() == now ? 2 : 1;
  room.As(other, [&] { room.h.app(other).Quit(); });
  room.h.Tick(20);
  EXPECT_EQ(room.h.client(0).CurrentRoom()->master, now);
}

TEST(MatchState, TheLoadingOverlayIsShownOnceAndClosesHalfASecondLater) {
  MatchRoom room(match_testing::Options(1, 1));
  ASSERT_TRUE(room.SetUp());
  auto& app = room.h.app(0);
  app.CreateObject("Canvas");
  room.As(0, [&] {
    auto* match = room.Match(0);
    match->ShowLoadingScreen(false);  // nothing shown: nothing happens
    match->ShowLoadingScreen(true);
    match->ShowLoadingScreen(true);
  });
  auto* canvas = app.Find("Canvas");
  ASSERT_NE(canvas, nullptr);
  size_t overlays = 0;
  // Each comparison adds 0 or 1, so the sum is the number of overlays; the second request to show
  // must not have added another.
  for (const auto& child : canvas->children()) overlays += child->name() == "LoadingOverlay";
  EXPECT_EQ(overlays, 1u);
  room.As(0, [&] { room.Match(0)->ShowLoadingScreen(false); });
  // Closing takes time: the overlay must still be there after these 20 ticks and gone after 30,
  // which holds the delay between the two.
  room.h.Tick(20);
  EXPECT_NE(app.Find("Canvas/LoadingOverlay"), nullptr) << "still closing";
  room.h.Tick(10);
  EXPECT_EQ(app.Find("Canvas/LoadingOverlay"), nullptr);
  EXPECT_FALSE(room.Match(0)->uiLoadingScreen.Alive());
}

// The report through the real backend client: a form post over HTTP to the configured address.
TEST(MatchState, TheResultReportIsAFormPostToTheBackendAddress) {
  httplib::Server server;
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> heard;  // path, body
  server.Post(
      R"(/api/user/finishmap/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        // The handler runs on the server's threads, not on the test's, so the list is filled under
        // a lock.
        std::lock_guard<std::mutex> guard(lock);
        heard.emplace_back(req.path, req.body);
        res.set_content(R"({"success":true,"message":"Result recorded"})", "application/json");
      });
  // Binding comes before the serving thread starts, because the app's settings below need the port
  // the system picked.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  testing_support::TempDir user;
  auto registry = std::make_shared<engine::ComponentRegistry>();
  game::RegisterMatchComponents(*registry);
  net::RegisterNetComponents(*registry);
  auto options = testing_support::TestAppOptions(user, registry);
  options.settings.Set("backend.baseUrl", "http://127.0.0.1:" + std::to_string(port));
  {
    engine::App app(std::move(options));
    engine::AppScope scope(app);
    app.scenes().AddSceneDocument("Start", nlohmann::json{{"objects", nlohmann::json::array()}});
    app.scenes().LoadSceneImmediately("Start");
    app.Instantiate("RunTimeManager");
    engine::LogCapture log(app.log());
    auto* match = game::RunTimeManager::Instance();
    ASSERT_NE(match, nullptr);
    match->StartResultReport("Hills", game::GameModeType::FinishLine);
    app.Tick(2 * 50);
    // The reply comes from another thread: give it real time, a frame at a time.
    for (int i = 0; i < 2000 && match->ReportsInFlight() > 0; ++i) {
      app.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(match->ReportsInFlight(), 0u);
    EXPECT_TRUE(log.Contains("Post request complete! Response Code: 200"));
    EXPECT_TRUE(log.Contains("Response Text: {\"success\":true,\"message\":\"Result recorded\"}"));
  }
  // The stop must come before the join, since it is what makes the serving thread return. After
  // the join no handler can still be writing, so the list is read below without the lock.
  server.stop();
  serving.join();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, "/api/user/finishmap/0");
  // The body carries the map's name alone; the game mode given to StartResultReport is not in it.
  EXPECT_EQ(heard[0].second, "map_name=Hills");
}

}  // namespace
