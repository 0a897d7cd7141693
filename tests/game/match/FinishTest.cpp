/*
 * Plays whole matches in a room of three peers and checks what crossing the finish does: which
 * entries count, whether the qualified character stays, which time is recorded and who qualifies
 * in a survival round. Each test adjusts the scene document, sets up the room, loads the course
 * and waits until all peers are in the round state it needs. Touch then calls the finish's trigger
 * handler on one peer. The ticks after it give the result time to reach the others before their
 * lists are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/match/FinishManager.h"
#include "game/player/NameTag.h"
#include "game/round/Participant.h"
#include "game/round/Round.h"
#include "net/view/NetworkView.h"
#include "tests/game/match/MatchRoom.h"

namespace {

using game::GameManager;
using match_testing::CharacterOf;
using match_testing::ComponentFields;
using match_testing::MatchRoom;
using match_testing::StandStill;
using State = GameManager::RoundState;
using nlohmann::json;

// 3000 ticks, which is 60 simulated seconds at 0.02 s a tick, given as the limit when waiting for
// a round state.
constexpr int kRoundTicks = 60 * 50;

// Both lookups are dereferenced unchecked, so the course with its "Finish" object must be loaded
// on this app first.
game::FinishManager& Finish(engine::App& app) {
  return *app.Find("Finish")->GetComponent<game::FinishManager>();
}

// The character's body touches the finish volume on this peer.
void Touch(MatchRoom& room, size_t peer, const std::string& name) {
  // A failed ASSERT returns from this lambda alone; the calling test goes on after Touch.
  room.As(peer, [&] {
    auto& app = room.h.app(peer);
    engine::GameObject* character = CharacterOf(app, name);
    ASSERT_NE(character, nullptr) << name;
    auto* collider = character->GetComponent<engine::Collider>();
    ASSERT_NE(collider, nullptr) << name;
    Finish(app).OnTriggerEnter(*collider);
  });
}

std::vector<std::string> Qualified(MatchRoom& room, size_t peer) {
  return room.Match(peer)->qualifiedNames();
}

// How the entry is made: during the countdown, on a peer that does not own the character, or twice
// for the same name.
enum class Entry { BeforeTheStart, OwnedElsewhere, AlreadyListed };

struct IgnoredCase {
  const char* name;
  Entry entry;
};

class FinishIgnores : public ::testing::TestWithParam<IgnoredCase> {};

TEST_P(FinishIgnores, AnEntryThatDoesNotCountChangesNoList) {
  // A custom round keeps qualifiers visible, so one can cross a second time.
  MatchRoom room(match_testing::Options(3, 20, [](json& scene) {
    StandStill(scene);
    ComponentFields(scene, "GameManager", "GameManager")["gameMode"] = "Custom";
  }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  // Stays empty for the first two cases, so they demand that no peer lists anyone.
  std::vector<std::string> expected;
  switch (GetParam().entry) {
    case Entry::BeforeTheStart:
      ASSERT_TRUE(room.RunUntilAll(State::Countdown, kRoundTicks));
      Touch(room, 0, room.Bot(0));
      break;
    case Entry::OwnedElsewhere:
      ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
      // Peer 0 (the master) sees player 1's character cross: only peer 1 may tell.
      Touch(room, 0, room.Nickname(1));
      break;
    case Entry::AlreadyListed:
      ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
      Touch(room, 0, room.Bot(0));
      // Lets the first entry take effect, so that the second meets a name already in the list.
      room.h.Tick(5);
      Touch(room, 0, room.Bot(0));
      expected = {room.Bot(0)};
      break;
  }
  // Matters for the countdown case: the round has to start before the lists are read, so an early
  // entry that was merely held back would show up. The other cases are in this state already.
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  room.h.Tick(10);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Qualified(room, i), expected) << "peer " << i;
}

INSTANTIATE_TEST_SUITE_P(Entries, FinishIgnores,
                         ::testing::Values(IgnoredCase{"BeforeTheStart", Entry::BeforeTheStart},
                                           IgnoredCase{"OwnedElsewhere", Entry::OwnedElsewhere},
                                           IgnoredCase{"AlreadyListed", Entry::AlreadyListed}),
                         [](const auto& info) { return std::string(info.param.name); });

struct VisibilityCase {
  const char* mode;
  bool visible;
};

class FinishVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(FinishVisibility, AQualifierIsHiddenOnlyInAFinishLineRound) {
  const auto& c = GetParam();
  MatchRoom room(match_testing::Options(3, 20, [&](json& scene) {
    StandStill(scene);
    ComponentFields(scene, "GameManager", "GameManager")["gameMode"] = c.mode;
  }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  engine::GameObject* own = CharacterOf(room.h.app(1), room.Nickname(1));
  // The character has to exist before the touch, or finding none afterwards would prove nothing
  // about the finish.
  ASSERT_NE(own, nullptr);
  std::vector<std::string> leftCourse;
  // Subscribed before the touch, so a notice raised during the handler itself is caught too.
  // Comparing with a list of one name also fails when the notice comes twice.
  game::Round::Of(room.h.app(1)).leftCourse.AddListener([&](game::Participant& participant) {
    leftCourse.push_back(participant.Nickname());
  });
  Touch(room, 1, room.Nickname(1));
  room.h.Tick(10);
  EXPECT_EQ(leftCourse, std::vector<std::string>{room.Nickname(1)})
      << "the round tells that the local player's character left the course";
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Qualified(room, i), std::vector<std::string>{room.Nickname(1)}) << "peer " << i;
    // Looked up on all three peers: a hidden qualifier must be gone for the others as well, not
    // just for its owner.
    EXPECT_EQ(CharacterOf(room.h.app(i), room.Nickname(1)) != nullptr, c.visible) << "peer " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, FinishVisibility,
                         ::testing::Values(VisibilityCase{"FinishLine", false},
                                           VisibilityCase{"Custom", true}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(Finish, TheTimeStampCountsSimulatedTimeSinceTheOwnersRoundStart) {
  MatchRoom room(match_testing::Options(3, 20, StandStill));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  room.h.Tick(3 * 50);
  auto& owner = room.h.app(2);
  auto* character = game::Round::Of(owner).Of(*CharacterOf(owner, room.Nickname(2)));
  ASSERT_NE(character, nullptr);
  // No tick runs between this reading and the touch, so the recorded time can be compared exactly.
  int64_t elapsed = owner.time().tick() - character->StartTick();
  EXPECT_GE(elapsed, 3 * 50) << "the round started for the character when it was released";
  // Leaves up to two seconds between the character's release and the moment all peers were seen
  // running.
  EXPECT_LT(elapsed, 5 * 50);
  Touch(room, 2, room.Nickname(2));
  room.h.Tick(10);
  // 100-ns units of the owner's simulated ticks (0.02 s each).
  for (size_t i = 0; i < 3; ++i) {
    // An elapsed count of 150 ticks gives 30,000,000 units, or three seconds. The same number is
    // expected on each peer, so it must be the owner's measurement and not one taken on arrival.
    EXPECT_EQ(room.Round(i)->timeFinished, std::vector<int64_t>{elapsed * 200000}) << "peer " << i;
  }
}

TEST(Finish, TheSurvivorsQualifyOnceHoweverOftenTheyAreAskedFor) {
  MatchRoom room(match_testing::Options(3, 5, [](json& scene) {
    StandStill(scene);
    ComponentFields(scene, "GameManager", "GameManager")["gameMode"] = "Survival";
  }));
  ASSERT_TRUE(room.SetUp());
  room.LoadCourse();
  ASSERT_TRUE(room.RunUntilAll(State::Running, kRoundTicks));
  auto names = room.Names();
  // Two bots of the master fall into the elimination zone: the quota of two is full.
  Touch(room, 0, names[3]);
  Touch(room, 0, names[4]);
  // Asked for twice in a row: if the second call added the names again, the lists would hold
  // repeats and differ from the three survivors.
  room.As(0, [&] {
    Finish(room.h.app(0)).SurvivalAddQualified();
    Finish(room.h.app(0)).SurvivalAddQualified();
  });
  room.h.Tick(10);
  // Compared with a sorted list, so these three names must themselves be in alphabetical order.
  std::vector<std::string> survivors{names[0], names[1], names[2]};
  for (size_t i = 0; i < 3; ++i) {
    auto qualified = Qualified(room, i);
    // The order in which the survivors were added is left open; just the set of names and their
    // number count.
    std::sort(qualified.begin(), qualified.end());
    EXPECT_EQ(qualified, survivors) << "peer " << i;
  }
}

}  // namespace
