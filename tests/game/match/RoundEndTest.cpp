/*
 * Drives a simulated room of three peers to a chosen point of a round and then provokes the end in
 * different ways: arrivals at the quota, the master's own call, the timer, eliminations, or calls
 * from peers that may not make them. A test sets the room up, loads the course, waits for a round
 * state on the peers and then acts inside As(), in the context of one peer. Results are read back
 * peer by peer from the match data, the recorded posts and the logs, because the peers must agree
 * even when one of them was late or incomplete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "game/match/FinishManager.h"
#include "game/match/LoadingMapScreen.h"
#include "game/player/NameTag.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/game/match/MatchRoom.h"

namespace {

using game::GameManager;
using match_testing::CharacterOf;
using match_testing::ComponentFields;
using match_testing::FinishView;
using match_testing::IdOf;
using match_testing::MatchRoom;
using match_testing::MatchRoomOptions;
using match_testing::Post;
using match_testing::Qualify;
using match_testing::StandStill;
using State = GameManager::RoundState;
using nlohmann::json;

// A ceiling of 3000 ticks, not a fixed wait: at 50 ticks a second it allows a minute. That is
// shorter than a three-minute round timer, so a round left on such a timer has to end by some
// other cause to pass.
constexpr int kRoundTicks = 60 * 50;

// Has the shape of the scene edit that Options takes, so the mode is already in the scene data
// when the course loads. It can also be called from a lambda that makes further edits.
void Survival(json& scene) {
  ComponentFields(scene, "GameManager", "GameManager")["gameMode"] = "Survival";
}

// Copies the half-open range [from, from + count), so Slice(names, 3, 10) gives indices 3 to 12
// and a count of 0 gives an empty list. Nothing checks the bounds: from + count must not exceed
// names.size().
std::vector<std::string> Slice(const std::vector<std::string>& names, size_t from, size_t count) {
  return {names.begin() + static_cast<std::ptrdiff_t>(from),
          names.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

// The peer's round result reports (a map loader that follows also reports the map it loads).
std::vector<Post> PostsOf(const MatchRoom& room, size_t peer) {
  std::vector<Post> mine;
  for (const auto& post : *room.posts) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test and a path that contains the text further on does not count.
    if (post.peer == peer && post.path.rfind("/api/user/finishmap/", 0) == 0) {
      mine.push_back(post);
    }
  }
  return mine;
}

// Indices 0 to 2 of the names are the players, so the bots begin at 3. Twelve arrivals cover
// indices 3 to 14; the quota keeps 3 to 12 and drops 13 and 14. The comparison is ordered, so a
// peer that kept the right ten in another order fails too.
TEST(RoundEnd, TwelveArrivalsForAQuotaOfTenAreTrimmedToTheFirstTen) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  auto names = room.Names();
  Qualify(room, Slice(names, 3, 12));  // twelve bots, all in one frame
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->qualifiedNames(), Slice(names, 3, 10)) << "peer " << i;
  }
}

// One row: the size of the match including bots, how many of its first names qualify, and the
// scene expected next. A qualify of 0 also selects a different way of ending the round in the test
// body.
struct NextSceneCase {
  int names;
  int qualify;
  const char* scene;
};

class NextScene : public ::testing::TestWithParam<NextSceneCase> {};

TEST_P(NextScene, TheQualifiedCountChoosesTheNextScene) {
  const auto& c = GetParam();
  MatchRoom room(match_testing::Options(3, c.names, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  auto names = room.Names();
  // With qualifiers there is no call to RoundEnd, so reaching the quota has to end the round
  // within the minute allowed. With none, nothing would trigger the end while the bots stand
  // still, and the master ends it by hand.
  if (c.qualify > 0) {
    Qualify(room, Slice(names, 0, static_cast<size_t>(c.qualify)));
  } else {
    room.As(0, [&] { room.Round(0)->RoundEnd(); });
  }
  ASSERT_TRUE(room.RunUntilScene(c.scene, kRoundTicks));
  for (size_t i = 0; i < 3; ++i) {
    auto* match = room.Match(i);
    EXPECT_EQ(match->qualifiedNames(), Slice(names, 0, static_cast<size_t>(c.qualify)));
    EXPECT_EQ(match->currentNames(), names)
        << "the match list stays until the next scene narrows it";
    // The scene is also kept in the round's record, so each peer must have settled on the same
    // destination and not merely have been carried there.
    EXPECT_EQ(match->lastRound->nextScene, c.scene);
  }
  // Finalists have to outlive the course scene, which is why their objects are expected in the
  // persistent scene. Alive() is asserted before the handle is used, since a character destroyed
  // with the course would leave nothing to look at. Peer 1 is sampled because it is not the
  // master.
  if (std::string(c.scene) == "Winner") {
    auto* match = room.Match(1);
    ASSERT_EQ(match->currentPlayersObj().size(), static_cast<size_t>(c.qualify));
    for (const auto& finalist : match->currentPlayersObj()) {
      ASSERT_TRUE(finalist.Alive());
      EXPECT_EQ(finalist->scene(), &room.h.app(1).scenes().persistentScene());
      EXPECT_TRUE(finalist->CompareTag("Player"));
    }
  }
}

// The first two rows put the border between three and four qualifiers: 3 of 5 go to the final,
// while 4 of 8 go through a qualification. The last row is the empty result, which sends the match
// to another map.
INSTANTIATE_TEST_SUITE_P(Counts, NextScene,
                         ::testing::Values(NextSceneCase{5, 3, "Winner"},
                                           NextSceneCase{8, 4, "Qualification"},
                                           NextSceneCase{20, 0, "MapLoader"}));

TEST(RoundEnd, NobodyQualifiedLoadsTheMapLoaderAndTheReportStillGoesOut) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  room.As(0, [&] { room.Round(0)->RoundEnd(); });
  // Taken right after the call, as the common zero for both delays below: the scene change about
  // 0.6 seconds later and the report about 2 seconds later. The report therefore has to outlive
  // the course scene that started it.
  double ended = room.Now(0);
  ASSERT_TRUE(room.RunUntilScene("MapLoader", kRoundTicks));
  double loaded = room.Now(0);
  EXPECT_NEAR(loaded - ended, 0.6, 0.1);
  EXPECT_TRUE(room.posts->empty()) << "the report waits its two seconds";
  room.As(0, [&] { EXPECT_TRUE(game::LoadingMapScreen::Instance()->shown()); });
  // About 0.6 of the two seconds has passed when the map loader appears, so three more seconds are
  // enough for the report, and a duplicate sent shortly after would be counted as well.
  room.h.Tick(3 * 50);
  for (size_t i = 0; i < 3; ++i) {
    auto posts = PostsOf(room, i);
    ASSERT_EQ(posts.size(), 1u) << "peer " << i;
    // Place 0 stands for not qualified; real places start at 1.
    EXPECT_EQ(posts[0].path, "/api/user/finishmap/0");
    EXPECT_EQ(posts[0].form, (game::FormFields{{"map_name", MatchRoom::kCourse}}));
    EXPECT_NEAR(posts[0].time - ended, 2.0, 0.1);
  }
}

// Sets up a disagreement on purpose: peer 1 has already counted a crossing that the master had not
// seen when it ended the round. The master's result has to win, so peer 1 must take the late name
// out again instead of keeping its own list.
TEST(RoundEnd, AQualificationStillOnItsWayWhenTheMasterEndsTheRoundCountsOnNoPeer) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  const std::string early = room.Nickname(2);
  const std::string late = room.Nickname(1);
  Qualify(room, {early});
  // The master hears of the late crossing only after its own end.
  engine::LogCapture log(room.h.app(0).log());
  // Peer 1 counts its own crossing at once; the master ends the round before the call reaches it.
  room.As(1, [&] {
    auto& app = room.h.app(1);
    FinishView(app).RPC("AddQualifiedPlayers", net::RpcMode::All, late, IdOf(app, late),
                        int64_t{90000});
  });
  // Runs before any tick, so the call from peer 1 is still in transit. A tick between the two
  // blocks could deliver it first and the crossing would then count.
  room.As(0, [&] { room.Round(0)->RoundEnd(); });
  room.h.Tick(20 * 50);
  for (size_t i = 0; i < 3; ++i) {
    // The record of the finished round is read, since twenty seconds leave time for later scenes.
    // The optional is asserted first because reading an empty one is undefined. One qualifier
    // leads straight to the final.
    const auto& last = room.Match(i)->lastRound;
    ASSERT_TRUE(last.has_value()) << "peer " << i;
    EXPECT_EQ(last->qualified, std::vector<std::string>{early}) << "peer " << i;
    EXPECT_EQ(last->nextScene, "Winner") << "peer " << i;
  }
  EXPECT_TRUE(log.Contains(late + " arrived after the end and is not counted"));
}

// Scripts a different answer for each peer: peer 0 loses the connection twice and then succeeds,
// peer 1 gets a 500 once and then succeeds, and peer 2 gets a 404. That gives 3, 2 and 1 reports,
// which separates failures worth repeating from an answer that is final.
TEST(RoundEnd, AFailedReportIsSentAgainWithBackoffAndA4xxEndsIt) {
  MatchRoomOptions options = match_testing::Options(3, 20, StandStill);
  // Counted per peer over the result reports only: a map loader that follows posts its own.
  auto reports = std::make_shared<std::array<int, 3>>();
  // The counters are captured through a shared pointer by value, so they live as long as the
  // callback does, wherever the options are copied.
  options.backend = [reports](size_t peer, const std::string& path, int) {
    if (path.rfind("/api/user/finishmap/", 0) != 0) return match_testing::Ok();
    // The post-increment yields the number of reports seen before this one. For peer 0 it is 0, 1
    // and then 2, so the third attempt no longer meets the condition below and gets the success at
    // the end.
    int earlier = (*reports)[peer]++;
    if (peer == 0 && earlier < 2) {
      engine::HttpResponse failed;
      failed.transportFailed = true;
      failed.error = "Couldn't connect to server";
      return failed;
    }
    if (peer == 1 && earlier == 0) return match_testing::Status(500);
    if (peer == 2) return match_testing::Status(404);
    return match_testing::Ok();
  };
  MatchRoom room(options);
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  engine::LogCapture log0(room.h.app(0).log());
  engine::LogCapture log2(room.h.app(2).log());
  // One name is below the quota of ten, so the master has to end the round itself. Peer 1 gets
  // place 1, a value that would show if a retry worked the place out afresh and came to 0.
  Qualify(room, {room.Nickname(1)});
  room.As(0, [&] { room.Round(0)->RoundEnd(); });
  room.h.Tick(40 * 50);  // the report runs on in the scenes that follow

  auto zero = PostsOf(room, 0);
  ASSERT_EQ(zero.size(), 3u);
  // The wait doubles from 4 to 8 seconds. With the two seconds before the first attempt the last
  // one goes out after about 14 seconds, well inside the 40 simulated above. The tolerance of 0.05
  // is two and a half ticks.
  EXPECT_NEAR(zero[1].time - zero[0].time, 4.0, 0.05);
  EXPECT_NEAR(zero[2].time - zero[1].time, 8.0, 0.05);
  EXPECT_TRUE(log0.Contains(engine::LogLevel::Error, "Error: Couldn't connect to server"));
  EXPECT_TRUE(log0.Contains("Post request complete! Response Code: 200"));
  for (const auto& post : zero) EXPECT_EQ(post.path, "/api/user/finishmap/0");

  auto one = PostsOf(room, 1);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].path, "/api/user/finishmap/1");
  EXPECT_EQ(one[1].path, "/api/user/finishmap/1") << "the place is kept for the retry";

  // Forty seconds leave room for several retries, so a single post shows that the 404 really ended
  // the sending and did not just postpone it.
  EXPECT_EQ(PostsOf(room, 2).size(), 1u);
  EXPECT_TRUE(log2.Contains(engine::LogLevel::Error, "Error: HTTP/1.1 404 scripted"));
  EXPECT_FALSE(log2.Contains("Response Text:"));
  EXPECT_TRUE(log2.Contains("not sent again"));
}

TEST(RoundEnd, ThePlaceReportedInAFinishLineRoundIsThePositionInTheQualifiedList) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  // Bots take up places too: the order is bot, player 2, bot, player 0. Player 2 is therefore
  // second and player 0 fourth, while player 1 is missing from the list and reports 0.
  Qualify(room, {room.Bot(0), room.Nickname(2), room.Bot(1), room.Nickname(0)});
  room.As(0, [&] { room.Round(0)->RoundEnd(); });
  room.h.Tick(4 * 50);
  std::vector<std::string> paths(3);
  for (size_t i = 0; i < 3; ++i) {
    auto posts = PostsOf(room, i);
    // A fatal assertion, because the next line reads posts[0].
    ASSERT_EQ(posts.size(), 1u);
    paths[i] = posts[0].path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/api/user/finishmap/4", "/api/user/finishmap/0",
                                             "/api/user/finishmap/2"}));
}

// Pairs a remote call with the round state in which it is sent. The same state is expected
// afterwards, so it should be one that the call would change if it were obeyed.
struct MasterCall {
  const char* operation;
  State at;
};

class MasterOnly : public ::testing::TestWithParam<MasterCall> {};

// Peer 1 sends the call while peer 0 is the master. The peers must judge it by the sender and
// leave state and quota as they were; peer 2, a bystander, is the one whose log is checked.
TEST_P(MasterOnly, ACallOnlyTheMasterSendsIsIgnoredFromAnyoneElse) {
  const auto& c = GetParam();
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(c.at, kRoundTicks));
  engine::LogCapture log(room.h.app(2).log());
  room.As(1, [&] {
    auto& view = *room.h.app(1).Find("GameManager")->GetComponent<net::NetworkView>();
    // The calls take different arguments, hence the branches. A quota of 1 differs from the real
    // 10, so obeying the call would show in maxPlayer.
    if (std::string(c.operation) == "SetMaxQualifiedCount") {
      view.RPC(c.operation, net::RpcMode::AllBufferedViaServer, int32_t{1});
    } else if (std::string(c.operation) == "PunRoundEnd") {
      view.RPC(c.operation, net::RpcMode::AllViaServer, std::vector<std::string>{},
               std::vector<std::string>{});
    } else {
      view.RPC(c.operation, net::RpcMode::AllViaServer);
    }
  });
  // Half a second is enough for the call to arrive, yet short enough that the round should not
  // leave the tested state in its normal course.
  room.h.Tick(25);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Round(i)->state(), c.at) << "peer " << i;
    EXPECT_EQ(room.Round(i)->maxPlayer, 10) << "peer " << i;
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                           std::string(c.operation) + " from actor " +
                               std::to_string(room.h.client(1).LocalActor()) + " ignored"));
  EXPECT_TRUE(room.posts->empty());
}

// CountingGameReady is sent during the intro because it starts the countdown; a peer that obeyed
// it would leave IntroFlight early. The other two are sent in a running round.
INSTANTIATE_TEST_SUITE_P(Calls, MasterOnly,
                         ::testing::Values(MasterCall{"SetMaxQualifiedCount", State::Running},
                                           MasterCall{"CountingGameReady", State::IntroFlight},
                                           MasterCall{"PunRoundEnd", State::Running}));

TEST(RoundEnd, TheRoundEndsOnceWhenBothPathsAndTwoMastersAskForIt) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  engine::LogCapture log(room.h.app(2).log());
  room.As(0, [&] {
    auto* round = room.Round(0);
    // 0.01 seconds is less than one tick of 0.02, so the timer, the full quota and the direct call
    // below all ask for the end at practically the same moment.
    round->SetTimeLeft(0.01f);                  // the timer runs out in the next update...
    Qualify(room, Slice(room.Names(), 3, 10));  // ...while the quota is reached
    round->RoundEnd();
  });
  room.h.Tick(5);
  // The role moves on before the old master's end has been handled everywhere; the new master
  // sends its own end, which every peer ignores.
  room.h.client(0).SetMasterClient(room.h.client(1).LocalActor());
  // Peer 2 has to know the new master first. Otherwise it could turn the next call away because of
  // its sender, and the test would not reach the check for a second end.
  ASSERT_TRUE(room.h.RunUntil(
      [&] { return room.h.client(2).CurrentRoom()->master == room.h.client(1).LocalActor(); },
      100));
  room.As(1, [&] {
    room.h.app(1)
        .Find("GameManager")
        ->GetComponent<net::NetworkView>()
        ->RPC("PunRoundEnd", net::RpcMode::All, std::vector<std::string>{},
              std::vector<std::string>{});
  });
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  // Covers the two-second delay of the report, so a second report caused by a repeated end would
  // have gone out before the counting.
  room.h.Tick(3 * 50);
  EXPECT_TRUE(log.Contains("a second PunRoundEnd ignored"));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(PostsOf(room, i).size(), 1u) << "one report per peer";
    EXPECT_EQ(std::count(room.States(i).begin(), room.States(i).end(), State::Reconciling), 1);
    EXPECT_EQ(room.Match(i)->qualifiedNames(), Slice(room.Names(), 3, 10));
  }
}

// The bots are left running here, so the round fills its quota without help. In this mode the test
// expects a stop at RoundOver, with the reports already sent, before the master moves the match
// on.
TEST(RoundEnd, ACustomRoundIsReportedAndThenMovedOnByTheMaster) {
  MatchRoom room(match_testing::Options(3, 20, [](json& scene) {
    ComponentFields(scene, "GameManager", "GameManager")["gameMode"] = "Custom";
  }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::RoundOver, kRoundTicks));
  auto* match = room.Match(1);
  // Fatal, since the first name is used as an index below and an empty list would be read out of
  // bounds.
  ASSERT_EQ(match->qualifiedNames().size(), 10u);
  // Qualified characters stay on the course in a Custom round.
  auto* first = CharacterOf(room.h.app(1), match->qualifiedNames()[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->activeSelf());
  ASSERT_EQ(room.posts->size(), 3u) << "the reports went out before the match moved on";
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->qualifiedNames(), match->qualifiedNames());
  }
}

// Two eliminations out of five fill the quota here, which leaves three survivors and so leads to
// the final. Nobody crosses a line: the qualified are those who were not eliminated.
TEST(RoundEnd, SurvivorsOfASurvivalRoundQualifyOnceTheEliminationsAreIn) {
  MatchRoom room(match_testing::Options(3, 5, Survival));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilScene("Winner", kRoundTicks));
  // The three players' characters stand still without input; the two bots run into the zone.
  auto names = room.Names();
  for (size_t i = 0; i < 3; ++i) {
    auto* match = room.Match(i);
    EXPECT_EQ(match->lastRound->quota, 2);
    EXPECT_EQ(match->lastRound->eliminated, (std::vector<std::string>{names[3], names[4]}));
    // A copy, so that sorting leaves the match's own list alone. The order of the survivors is
    // deliberately not compared, while the order of the eliminated above is.
    auto qualified = match->qualifiedNames();
    std::sort(qualified.begin(), qualified.end());
    std::vector<std::string> survivors{names[0], names[1], names[2]};
    std::sort(survivors.begin(), survivors.end());
    EXPECT_EQ(qualified, survivors) << "peer " << i;
  }
}

// Three eliminations meet a quota of two. By time stamp they are 100 for names[3], 200 for
// names[0] and 300 for names[4], so the last one is taken back although it arrived second.
TEST(RoundEnd, AnEliminationBeyondTheQuotaIsTheLatestByTimeStampAndThatPlayerSurvives) {
  MatchRoom room(match_testing::Options(3, 5, [](json& scene) {
    Survival(scene);
    StandStill(scene);
  }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  auto names = room.Names();
  room.As(0, [&] {
    auto& app = room.h.app(0);
    // Three owners' calls land in one frame; the second carries the latest time stamp.
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, names[3]), int64_t{100});
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, names[4]), int64_t{300});
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, names[0]), int64_t{200});
  });
  ASSERT_TRUE(room.RunUntilScene("Winner", kRoundTicks));
  for (size_t i = 0; i < 3; ++i) {
    auto* match = room.Match(i);
    // The expected list has names[0] with stamp 200 before names[3] with stamp 100: the stamps
    // decide who is out, not the order in which the list is given.
    EXPECT_EQ(match->lastRound->eliminated, (std::vector<std::string>{names[0], names[3]}))
        << "peer " << i;
    EXPECT_EQ(match->qualifiedNames().size(), 3u) << "peer " << i;
    // Comparing these iterators is only valid because qualifiedNames() hands out the same
    // container at each call; it must keep returning a reference.
    EXPECT_NE(std::find(match->qualifiedNames().begin(), match->qualifiedNames().end(), names[4]),
              match->qualifiedNames().end());
  }
}

TEST(RoundEnd, WhenTheTimerBeatsTheEliminationsEverySurvivorQualifiesBeyondTheQuota) {
  MatchRoom room(match_testing::Options(3, 20, [](json& scene) {
    Survival(scene);
    StandStill(scene);
    // Three seconds, so that the timer runs out with a single elimination in. The quota is then no
    // upper limit: 20 minus 1 leaves 19 qualified.
    ComponentFields(scene, "GameManager", "GameManager")["totalTime"] = 3;
  }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  auto names = room.Names();
  room.As(0, [&] {
    auto& app = room.h.app(0);
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, names[5]), int64_t{100});
  });
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  for (size_t i = 0; i < 3; ++i) {
    auto* match = room.Match(i);
    EXPECT_EQ(match->qualifiedNames().size(), 19u) << "peer " << i;
    EXPECT_EQ(match->lastRound->eliminated, std::vector<std::string>{names[5]});
    EXPECT_EQ(match->qualifiedNames(), room.Match(0)->qualifiedNames());
  }
}

TEST(RoundEnd, ALaggingMasterHandsTheRoleOverAndTheRoundStillEndsTheSameEverywhere) {
  MatchRoomOptions options = match_testing::Options(3);
  // 60 milliseconds, given in microseconds. The delay is what makes the master give up its role
  // once the round runs.
  options.latencyMicros = 60'000;
  MatchRoom room(options);
  ASSERT_TRUE(room.SetUp());
  std::vector<int32_t> masters;
  room.h.network(2).masterSwitched.AddListener([&](int32_t actor) { masters.push_back(actor); });
  engine::LogCapture log(room.h.app(0).log());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  EXPECT_TRUE(masters.empty()) << "no hand-over before the round runs";
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  // Asks for at least one hand-over, not exactly one, since the number is not the point. What
  // matters is that the lists stay equal and Reconciling is entered once on each peer.
  EXPECT_FALSE(masters.empty());
  EXPECT_TRUE(log.Contains("ms; handing the master role over"));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->qualifiedNames(), room.Match(0)->qualifiedNames()) << "peer " << i;
    EXPECT_EQ(room.Match(i)->qualifiedNames().size(), 10u);
    EXPECT_EQ(std::count(room.States(i).begin(), room.States(i).end(), State::Reconciling), 1);
  }
}

TEST(RoundEnd, ALateStartRoundDoesNotReplayAPlayedRound) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  Qualify(room, Slice(room.Names(), 0, 10));
  // One second is allowed, as ten arrivals fill the quota at once. The late call below has to
  // reach peers whose round is over but whose course is still loaded.
  ASSERT_TRUE(room.RunUntilAll(State::RoundOver, 50));
  room.As(2, [&] {
    room.h.app(2)
        .Find("GameManager")
        ->GetComponent<net::NetworkView>()
        ->RPC("StartRound", net::RpcMode::AllBufferedViaServer);
  });
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  for (size_t i = 0; i < 3; ++i) {
    // A replayed round would enter the intro a second time, so the recorded history must hold it
    // exactly once.
    EXPECT_EQ(std::count(room.States(i).begin(), room.States(i).end(), State::IntroFlight), 1);
  }
}

TEST(RoundEnd, AQualificationCountsOnlyFromTheCharactersOwnerUnderItsOwnName) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  engine::LogCapture log(room.h.app(0).log());
  room.As(1, [&] {
    auto& app = room.h.app(1);
    // Peer 1 owns neither a bot nor player2's character.
    FinishView(app).RPC("AddQualifiedPlayers", net::RpcMode::All, room.Bot(0),
                        IdOf(app, room.Bot(0)), int64_t{10});
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, room.Nickname(2)),
                        int64_t{10});
  });
  room.As(0, [&] {
    // In a finish-line round even the master client does not qualify another peer's character.
    auto& app = room.h.app(0);
    FinishView(app).RPC("AddQualifiedPlayers", net::RpcMode::All, room.Nickname(2),
                        IdOf(app, room.Nickname(2)), int64_t{10});
  });
  room.h.Tick(20);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(room.Match(i)->qualifiedNames().empty()) << "peer " << i;
    EXPECT_TRUE(room.Round(i)->nonQualifiedNames.empty()) << "peer " << i;
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "it is not the character's owner"));
  room.As(1, [&] {
    // The owner's call counts under the character's name, whatever name it carries.
    auto& app = room.h.app(1);
    // Carries a bot's name with the id of peer 1's own character. The id decides: the sender owns
    // that character, so it counts, and the list shows the player's nickname instead of the bot's
    // name.
    FinishView(app).RPC("AddQualifiedPlayers", net::RpcMode::All, room.Bot(1),
                        IdOf(app, room.Nickname(1)), int64_t{10});
  });
  room.h.Tick(20);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->qualifiedNames(), std::vector<std::string>{room.Nickname(1)});
  }
}

TEST(RoundEnd, APeerWithoutTheCharacterStillListsItsNameAndStamp) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  // Peer 2 has lost its copy of the first bot (and of the second, which is eliminated below).
  room.As(2, [&] {
    auto& app = room.h.app(2);
    // Removes the copies on peer 2 only; the other two peers keep theirs. The two ticks afterwards
    // let the removal take effect before the calls arrive.
    app.Destroy(*CharacterOf(app, room.Bot(0)));
    app.Destroy(*CharacterOf(app, room.Bot(1)));
  });
  room.h.Tick(2);
  room.As(0, [&] {
    auto& app = room.h.app(0);
    // This call brings the name along, so peer 2 can list it without the character. The
    // elimination below carries only an id and a stamp, and peer 2 has to work out the name by
    // itself.
    FinishView(app).RPC("AddQualifiedPlayers", net::RpcMode::All, room.Bot(0),
                        IdOf(app, room.Bot(0)), int64_t{500});
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, room.Bot(1)), int64_t{700});
  });
  room.h.Tick(20);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Match(i)->qualifiedNames(), std::vector<std::string>{room.Bot(0)})
        << "peer " << i;
    EXPECT_EQ(room.Round(i)->nonQualifiedNames, std::vector<std::string>{room.Bot(1)})
        << "peer " << i;
    // Qualified and eliminated share one list of stamps, in the order in which they were counted.
    EXPECT_EQ(room.Round(i)->timeFinished, (std::vector<int64_t>{500, 700})) << "peer " << i;
  }
}

TEST(RoundEnd, APeerWithoutAPlayersCharacterListsThePlayerWhoSentTheCall) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  // Peer 2 has lost its copies of player 1's character and of a bot.
  room.As(2, [&] {
    auto& app = room.h.app(2);
    app.Destroy(*CharacterOf(app, room.Nickname(1)));
    app.Destroy(*CharacterOf(app, room.Bot(1)));
  });
  room.h.Tick(2);
  room.As(1, [&] {
    auto& app = room.h.app(1);
    // Only an id that peer 2 cannot resolve arrives there. The sender is a player and not the
    // master, so the call can be put down to that player's own character.
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, room.Nickname(1)),
                        int64_t{300});
  });
  room.h.Tick(20);
  // The master's call may be about any of its bots: the one still missing there is the one.
  room.As(0, [&] {
    auto& app = room.h.app(0);
    // Sent after the first elimination has been handled, so the expected lists have a fixed order:
    // the player first, then the bot.
    FinishView(app).RPC("DeactivePlayer", net::RpcMode::All, IdOf(app, room.Bot(1)), int64_t{400});
  });
  room.h.Tick(20);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(room.Round(i)->nonQualifiedNames,
              (std::vector<std::string>{room.Nickname(1), room.Bot(1)}))
        << "peer " << i;
  }
}

}  // namespace
