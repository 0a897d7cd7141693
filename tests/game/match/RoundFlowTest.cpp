/*
 * Plays rounds from loading the course to the next scene and checks what the peers went through:
 * the sequence of states, when each was entered, and the lists they end with. The rounds are left
 * to end by themselves, with bots running the course, while single tests disturb one peer by
 * keeping it away, slowing its intro, making it late or cutting its connection. Scene and map
 * edits go in through the options before SetUp, whereas changes to a live round must wait until
 * its object exists on that peer. Times are simulated, at 50 ticks a second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/anim/CameraPathPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Text.h"
#include "game/hud/CanvasGameManager.h"
#include "game/match/LoadingMapScreen.h"
#include "game/player/PlayerMovement.h"
#include "net/view/TransformView.h"
#include "tests/game/match/MatchRoom.h"

namespace {

using game::GameManager;
using match_testing::MatchRoom;
using match_testing::MatchRoomOptions;
using State = GameManager::RoundState;

constexpr int kRoundTicks = 60 * 50;  // a minute of simulated time

// Compared for equality with the recorded history of a peer, so a state that is skipped, repeated
// or out of order fails the test.
const std::vector<State> kWholeRound = {State::Arriving,  State::IntroFlight, State::WaitingReady,
                                        State::Countdown, State::Running,     State::Reconciling,
                                        State::RoundOver};

// Four players and sixteen bots make up the twenty names. Half of them qualify, so the other ten
// have to appear as eliminated in the record of the round on each peer.
TEST(RoundFlow, AWholeRoundRunsTheSameSequenceOnEveryPeerAndEndsWithEqualLists) {
  MatchRoom room(match_testing::Options(4));
  ASSERT_TRUE(room.SetUp());
  ASSERT_EQ(room.Names().size(), 20u);
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));

  auto* first = room.Match(0);
  ASSERT_EQ(first->qualifiedNames().size(), 10u);
  for (size_t i = 0; i < room.h.size(); ++i) {
    EXPECT_EQ(room.States(i), kWholeRound) << "peer " << i;
    auto* match = room.Match(i);
    EXPECT_EQ(match->qualifiedNames(), first->qualifiedNames()) << "peer " << i;
    EXPECT_EQ(match->currentNames(), room.Names()) << "peer " << i;
    ASSERT_TRUE(match->lastRound.has_value());
    EXPECT_EQ(match->lastRound->quota, 10);
    EXPECT_EQ(match->lastRound->nextScene, "Qualification");
    EXPECT_EQ(match->lastRound->eliminated.size(), 10u);
  }
  // The players' own characters stand still without input: the bots run, and the first ten
  // across qualify in the order their owner (the master) saw them cross.
  for (const auto& name : first->qualifiedNames()) EXPECT_EQ(name.rfind("Bot", 0), 0u) << name;
  // Round(0) may be null once the course is gone, and an empty list then takes its place. The
  // conditional yields a temporary vector, which the const reference keeps alive to the end of the
  // test.
  const auto& stamps = room.Round(0) ? room.Round(0)->timeFinished : std::vector<int64_t>{};
  EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));

  // The qualification shows the round and moves every peer on with the qualified as the list.
  const std::vector<std::string> qualified = first->qualifiedNames();
  // The names were copied above because this step clears the live list: the qualified become the
  // current names and the qualified list starts empty for the next map.
  ASSERT_TRUE(room.RunUntilScene("MapLoader", kRoundTicks));
  for (size_t i = 0; i < room.h.size(); ++i) {
    EXPECT_EQ(room.Match(i)->currentNames(), qualified) << "peer " << i;
    EXPECT_TRUE(room.Match(i)->qualifiedNames().empty()) << "peer " << i;
  }
}

TEST(RoundFlow, EveryPeerReportsItsOwnPlaceOnTheFinishMapPath) {
  MatchRoom room(match_testing::Options(4));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  room.h.Tick(10);
  const auto& qualified = room.Match(0)->qualifiedNames();
  // Exactly one report from each of the four peers; together with the search by peer below this
  // rules out both a missing and a doubled one.
  ASSERT_EQ(room.posts->size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    auto it = std::find(qualified.begin(), qualified.end(), room.Nickname(i));
    // Turns the position into a place that starts at 1, with 0 for a name that is not in the list:
    // index 3 becomes place 4. The arithmetic is only done once the name was found.
    int n = it == qualified.end() ? 0 : static_cast<int>(it - qualified.begin()) + 1;
    auto post = std::find_if(room.posts->begin(), room.posts->end(),
                             [&](const auto& p) { return p.peer == i; });
    ASSERT_NE(post, room.posts->end()) << "peer " << i;
    EXPECT_EQ(post->path, "/api/user/finishmap/" + std::to_string(n));
    EXPECT_EQ(post->form, (game::FormFields{{"map_name", MatchRoom::kCourse}}));
  }
}

// Checked as early as the intro, since the quota has to be known before anyone can cross the line.
// Twenty names give a quota of ten.
TEST(RoundFlow, TheQuotaComesFromTheMasterAndEveryPeerAgrees) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::IntroFlight, 10 * 50));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(room.Round(i)->maxPlayer, 10) << "peer " << i;
}

TEST(RoundFlow, APeerThatNeverArrivesHoldsTheStartForAtMostTheFallbacks) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse({0, 1});  // peer 2 stays where it is
  double start = room.Now(0);
  // Asks about peer 0 alone. Waiting for the whole room would never succeed, because peer 2 has
  // not loaded the course and has no round to run.
  ASSERT_TRUE(room.h.RunUntil([&] { return room.In(0, State::Running); }, kRoundTicks));
  for (size_t i : {0u, 1u}) {
    // Arrivals are short by one: the grace second, then the four-second wait and the notice,
    // then one more second.
    EXPECT_NEAR(room.TimeOf(i, State::IntroFlight) - start, 6.0, 0.2) << "peer " << i;
    // The master fills in the missing ready signal seven seconds after its own intro ended.
    EXPECT_NEAR(room.TimeOf(i, State::Countdown) - room.TimeOf(0, State::WaitingReady), 7.0, 0.2)
        << "peer " << i;
  }
  room.As(0, [&] {
    auto* screen = game::LoadingMapScreen::Instance();
    ASSERT_NE(screen, nullptr);
    // The handle is checked before it is followed, so a missing object gives a failed assertion
    // instead of a crash.
    ASSERT_TRUE(screen->warningText.Get());
    EXPECT_TRUE(screen->warningText->activeSelf());
    EXPECT_EQ(screen->warningText->GetComponentInChildren<engine::Text>(true)->text,
              "Waiting for other players...");
  });
  // The list limits the wait to the two peers that are in the match; peer 2 would hold it up until
  // the limit.
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks, {0, 1}));
  EXPECT_EQ(room.Match(0)->qualifiedNames(), room.Match(1)->qualifiedNames());
}

TEST(RoundFlow, APeerWhoseIntroNeverEndsHoldsTheCountdownSevenSeconds) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  // The setting belongs to the round object, which exists only after the course has loaded on peer
  // 2.
  ASSERT_TRUE(room.h.RunUntil([&] { return room.Round(2) != nullptr; }, 100));
  // 1000 seconds is far beyond the minute the test runs, so the ready signal of peer 2 never
  // comes.
  room.Round(2)->playOnAwakeTime = 1000.0f;
  // Includes peer 2 itself: the master's call has to take it into the countdown although its own
  // intro has not ended.
  ASSERT_TRUE(room.RunUntilAll(State::Countdown, kRoundTicks));
  double readyAt = room.TimeOf(0, State::WaitingReady);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(room.TimeOf(i, State::Countdown) - readyAt, 7.0, 0.2) << "peer " << i;
  }
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
}

TEST(RoundFlow, TheMastersReadySignalsCoverOnlyBotsSoTheWaitIsForThePlayers) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.h.RunUntil([&] { return room.Round(1) != nullptr; }, 100));
  room.Round(1)->playOnAwakeTime = 5.0f;  // two seconds more than the others
  ASSERT_TRUE(room.h.RunUntil([&] { return room.In(0, State::WaitingReady); }, kRoundTicks));
  // 0.4 seconds is enough for the signals under way to arrive and still well short of the two
  // seconds by which peer 1 is late.
  room.h.Tick(20);
  // The master's own signal and one per bot (17), peer 2's: not yet peer 1's.
  EXPECT_EQ(room.Round(0)->readyToStart(), 19);
  EXPECT_EQ(room.Round(0)->state(), State::WaitingReady);
  ASSERT_TRUE(room.RunUntilAll(State::Countdown, kRoundTicks));
  // Two seconds, not seven: the countdown starts with the last real signal, and the fallback that
  // fills in a missing one plays no part.
  EXPECT_NEAR(room.TimeOf(0, State::Countdown) - room.TimeOf(0, State::WaitingReady), 2.0, 0.2);
  EXPECT_EQ(room.Round(0)->readyToStart(), 20);
}

// A player who leaves while the others wait for arrivals must not cost them the fallback wait of
// about six seconds. The remaining peers therefore count the leaver as arrived.
TEST(RoundFlow, ALeaverBeforeTheStartCountsAsArrived) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse({0, 1});
  double start = room.Now(0);
  room.h.Tick(10);
  engine::LogCapture log(room.h.app(1).log());
  room.h.client(2).LeaveRoom();
  ASSERT_TRUE(room.h.RunUntil([&] { return room.In(0, State::IntroFlight); }, 500));
  EXPECT_TRUE(log.Contains("Player left the room: player2"));
  // Both remaining peers sent PlayerJoin, so the count overshoots; the start did not wait.
  for (size_t i : {0u, 1u}) {
    // The limit of 1.5 seconds includes the grace second after the last arrival but none of the
    // longer waits.
    EXPECT_LT(room.TimeOf(i, State::IntroFlight) - start, 1.5) << "peer " << i;
  }
  // A lower bound, because the leaver is counted more than once and the total may pass the twenty
  // names.
  EXPECT_GE(room.Match(1)->joinMap(), 20);
}

TEST(RoundFlow, ALatePeerStillKnowsTheQuotaAndEndsWithTheSameLists) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse({0, 1});
  // Longer than the network layer holds calls for an object that does not exist yet.
  room.h.Tick(12 * 50);
  room.LoadCourse({2});
  // Two ticks only, so the quota has to be there almost as soon as the round exists. It cannot
  // come from the running game but has to be replayed to the late peer.
  room.h.Tick(2);
  ASSERT_NE(room.Round(2), nullptr);
  EXPECT_EQ(room.Round(2)->maxPlayer, 10);
  // Peer 2 missed the start, yet it must still collect the same ten names in the same order as the
  // master.
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  EXPECT_EQ(room.Match(2)->qualifiedNames(), room.Match(0)->qualifiedNames());
  EXPECT_EQ(room.Match(2)->qualifiedNames().size(), 10u);
}

TEST(RoundFlow, ALatePeerAcceptsTheCountdownOfAMasterThatHandedTheRoleOn) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse({0, 1});
  ASSERT_TRUE(room.h.RunUntil([&] { return room.In(0, State::Running); }, kRoundTicks));
  // The countdown call in the room's buffer came from peer 0, which is no longer the master when
  // peer 2 arrives and has it replayed.
  room.h.client(0).SetMasterClient(room.h.client(1).LocalActor());
  // Peer 2 must have heard of the change before it loads. Only then does the replayed call come
  // from an actor that is no longer the master.
  ASSERT_TRUE(room.h.RunUntil(
      [&] { return room.h.client(2).CurrentRoom()->master == room.h.client(1).LocalActor(); },
      100));
  engine::LogCapture log(room.h.app(2).log());
  room.LoadCourse({2});
  ASSERT_TRUE(room.h.RunUntil([&] { return room.In(2, State::Running); }, kRoundTicks));
  // This is how the warning for a call from a wrong sender begins. Testing the sender only against
  // the present master would turn the old countdown away and leave peer 2 stuck before it.
  EXPECT_FALSE(log.Contains("CountingGameReady from actor"));
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  EXPECT_EQ(room.Match(2)->qualifiedNames(), room.Match(0)->qualifiedNames());
}

// The scene still gives a time of one second while the map switches the timer off. The map has to
// win, otherwise the round would be over before the check below.
TEST(RoundFlow, ATimerlessMapHidesItsTimerAndEndsByTheQuota) {
  MatchRoom room(match_testing::Options(
      3, 20,
      [](nlohmann::json& scene) {
        match_testing::ComponentFields(scene, "GameManager", "GameManager")["totalTime"] = 1;
      },
      [](game::MapData& map) { map.Settings.useTimeFinish = false; }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  // Past the second the timer would have had, before a bot can have run the course.
  room.h.Tick(75);
  for (size_t i = 0; i < 3; ++i) {
    auto* round = room.Round(i);
    EXPECT_EQ(round->state(), State::Running) << "peer " << i;
    auto* hud = room.Hud(i);
    ASSERT_NE(hud, nullptr);
    // The parent is the object that gets hidden, so its state is tested and not that of the text
    // inside it.
    EXPECT_FALSE(hud->timerText->parent()->activeSelf()) << "peer " << i;
    // Still the full second after 1.5 seconds of play: the clock does not count down unseen.
    EXPECT_FLOAT_EQ(round->currentTime(), 1.0f);
  }
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks));
  EXPECT_EQ(room.Match(0)->qualifiedNames().size(), 10u);
}

TEST(RoundFlow, TheHudShowsTheCounterTimerAndObjective) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  // One second at 50 ticks. It takes the timer from 3:00 to 2:59, and no one has finished yet, so
  // the counter still reads 0/10.
  room.h.Tick(50);
  auto* hud = room.Hud(1);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->Label(hud->objective_Text)->text, "Reach the finish line!");
  EXPECT_EQ(hud->Label(hud->qualifiedCount_Text)->text, "0/10");
  EXPECT_EQ(hud->CounterLabel()->text, "Qualified");
  // The timer counts ticks: a second of them after the start leaves 2:59.
  EXPECT_EQ(hud->Label(hud->timerText)->text, "02:59");
  // The label keeps its last text after it was hidden, which shows that the countdown ran to its
  // end and was then put away.
  EXPECT_EQ(hud->Label(hud->countDownTick)->text, "GOOO!");
  EXPECT_FALSE(hud->countDownTick->activeSelf());
  room.As(1, [&] {
    EXPECT_EQ(game::LoadingMapScreen::Instance()->playerInMatch->GetComponent<engine::Text>()->text,
              "0/20");  // the arrival count starts over with the countdown
  });
}

TEST(RoundFlow, EscapeOpensAndClosesTheInMatchMenu) {
  MatchRoom room(match_testing::Options(1, 3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  // The HUD shows (and listens) once the countdown has begun.
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  auto* hud = room.Hud(0);
  ASSERT_NE(hud, nullptr);
  ASSERT_FALSE(hud->exitGameUi->activeSelf());
  auto& keys = engine::Input::Of(room.h.app(0)).Scripted();
  // The same key serves both ways, so the two taps test a toggle. The ticks after each tap give
  // the HUD time to handle it before the state is read.
  keys.TapKey(engine::Key::Escape);
  room.h.Tick(3);
  EXPECT_TRUE(hud->exitGameUi->activeSelf());
  keys.TapKey(engine::Key::Escape);
  room.h.Tick(3);
  EXPECT_FALSE(hud->exitGameUi->activeSelf());
}

// Compares the characters on peer 1, which is not the master, before and after the start, since
// each peer has to apply the map's settings to its own copies.
TEST(RoundFlow, MapSettingsAreAppliedToTheCharactersWhenTheRoundStarts) {
  MatchRoom room(match_testing::Options(2, 6, {}, [](game::MapData& map) {
    map.Settings.useRigidbodyViewOnly = true;
    map.Settings.useBotMaxSpeed = true;
    map.Settings.clampedMovement = true;
    map.Settings.gravity = -35.0f;
  }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.h.RunUntil([&] { return room.In(1, State::Countdown); }, kRoundTicks));
  // Speeds are stored by position and read back with k below, which relies on the search returning
  // the characters in the same order both times and on none being added in between.
  std::vector<float> before;
  for (auto* character : room.h.app(1).FindObjectsOfType<game::PlayerMovement>()) {
    EXPECT_FALSE(character->canMove) << "held while the round does not run";
    EXPECT_TRUE(character->body()->isKinematic());
    before.push_back(character->maxSpeed);
  }
  ASSERT_EQ(before.size(), 6u);
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  room.h.Tick(2);
  size_t k = 0, bots = 0;
  for (auto* character : room.h.app(1).FindObjectsOfType<game::PlayerMovement>()) {
    EXPECT_TRUE(character->canMove);
    EXPECT_FALSE(character->body()->isKinematic());
    EXPECT_TRUE(character->clampedMovement);
    // Bots drop to 85 percent of their former speed, so 10 would become 8.5, while players keep
    // theirs. A second application would give 7.225 and fail.
    EXPECT_FLOAT_EQ(character->maxSpeed, character->isBot ? before[k] * 0.85f : before[k]);
    // With the rigidbody view alone in charge, the transform view has to be gone from the
    // character.
    EXPECT_EQ(character->GetComponent<net::TransformView>(), nullptr);
    bots += character->isBot ? 1 : 0;
    ++k;
  }
  EXPECT_EQ(bots, 4u) << "two players and four bots";
  EXPECT_FLOAT_EQ(room.h.app(1).Service<engine::Physics>()->gravity().y, -35.0f);
}

TEST(RoundFlow, LosingTheConnectionLeavesTheMatchForTheLoadingScene) {
  MatchRoom room(match_testing::Options(3));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  room.h.client(2).Disconnect();
  // Waits for peer 2 only and gives it two seconds, so leaving must not depend on the round coming
  // to its end.
  ASSERT_TRUE(room.RunUntilScene("Loading", 100, {2}));
  auto* match = room.Match(2);
  EXPECT_TRUE(match->disconnected);
  // The match data is back to a fresh start, so nothing of the lost match is carried into the next
  // one.
  EXPECT_TRUE(match->currentNames().empty());
  EXPECT_TRUE(match->includeBots);
  // The others play on: the leaver stays in the match list and the quota.
  ASSERT_TRUE(room.RunUntilScene("Qualification", kRoundTicks, {0, 1}));
  EXPECT_EQ(room.Match(0)->qualifiedNames(), room.Match(1)->qualifiedNames());
}

TEST(RoundFlow, TheIntroFlightFliesItsCameraWhichTheCountdownRemoves) {
  MatchRoom room(match_testing::Options(2));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::IntroFlight, kRoundTicks));
  auto& app = room.h.app(1);
  EXPECT_EQ(app.Find("IntroCamera"), nullptr) << "shown only for the flight";
  EXPECT_EQ(app.Find("Canvas"), nullptr) << "the HUD waits for the countdown";
  // Half a second past the delay before the flight, so the camera is already moving and its
  // progress is above zero. The delay comes from the game's own constant and the test follows if
  // it changes.
  room.h.Tick(static_cast<int>(GameManager::kIntroDelaySeconds * 50) + 25);
  auto* intro = app.Find("IntroCamera");
  ASSERT_NE(intro, nullptr);
  auto* path = intro->GetComponent<engine::CameraPathPlayer>();
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(path->isPlaying());
  EXPECT_GT(path->progress(), 0.0f);
  room.As(1, [&] { EXPECT_FALSE(game::LoadingMapScreen::Instance()->shown()); });
  ASSERT_TRUE(room.RunUntilAll(State::Countdown, kRoundTicks));
  // Two ticks let the removal of the camera and the appearance of the HUD take effect after the
  // change of state.
  room.h.Tick(2);
  EXPECT_EQ(app.Find("IntroCamera"), nullptr);
  EXPECT_NE(app.Find("Canvas"), nullptr);
}

TEST(RoundFlow, TheRoundMusicFadesOutInHalfASecondAtRoundOver) {
  MatchRoom room(match_testing::Options(2));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.h.RunUntil([&] { return room.In(0, State::RoundOver); }, kRoundTicks));
  auto* music = room.h.app(0).Find("GameManager/Music")->GetComponent<engine::AudioSource>();
  ASSERT_NE(music, nullptr);
  // 12 ticks are 0.24 of the half second, so an even fade from full volume leaves 0.52, inside the
  // tolerance. The 20 ticks that follow bring the total to 0.64 seconds, past the end of the fade,
  // when the source must be silent and stopped.
  room.h.Tick(12);  // about a quarter of a second
  EXPECT_NEAR(music->volume, 0.5f, 0.05f);
  room.h.Tick(20);
  EXPECT_FLOAT_EQ(music->volume, 0.0f);
  EXPECT_FALSE(music->isPlaying());
}

}  // namespace
