/*
 * Drives a round through its phases and checks what it tells the participants that joined it. A
 * recorder takes the part of a participant: the round calls its methods, and each notification
 * appends its own name to a list that the tests compare whole, so an extra, missing or reordered
 * call fails. The cases cover a participant present from the start, one that joins midway, and
 * rounds with no controller or with a replaced one. Recorders live on the test's stack, while the
 * round belongs to the fixture's app and outlives them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/round/MapSettings.h"
#include "game/round/Participant.h"
#include "game/round/Round.h"
#include "game/rounds/RoundKinds.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using game::Round;
using game::RoundPhase;

// A participant that records what the round told it.
class Recorder : public game::Participant {
 public:
  Recorder(engine::GameObject& character, std::string name)
      : character_(character), name_(std::move(name)) {}
  const std::string& Nickname() const override { return name_; }
  int64_t StartTick() const override { return startTick_; }
  engine::GameObject& Character() override { return character_; }
  void Hold() override { calls.push_back("Hold"); }
  // Keeps what it was handed, so a test can tell the round's start tick and settings from the
  // initial -1 and false.
  void Release(const game::MapSettings& settings, int64_t startTick) override {
    startTick_ = startTick;
    clamped = settings.clampedMovement;
    calls.push_back("Release");
  }
  void Stop() override { calls.push_back("Stop"); }
  void Freeze() override { calls.push_back("Freeze"); }

  std::vector<std::string> calls;
  bool clamped = false;

 private:
  engine::GameObject& character_;
  std::string name_;
  int64_t startTick_ = -1;
};

struct Controller : engine::Component {};

class RoundTest : public ::testing::Test {
 protected:
  RoundTest() : app_(testing_support::TestAppOptions(user_)), scope_(app_) {}

  Round& round() { return Round::Of(app_); }
  Controller& NewController() {
    return app_.CreateObject("GameManager").AddComponent<Controller>();
  }
  // The recorder is built directly in the caller's variable, so its address stays the one that
  // Find later returns.
  Recorder Join(const std::string& name) { return Recorder(app_.CreateObject(name), name); }
  void Tick(int ticks) { app_.Tick(ticks); }

  // app_ takes its options from user_, and scope_ takes app_, so these three must stay declared in
  // this order.
  testing_support::TempDir user_;
  engine::App app_;
  engine::AppScope scope_;
};

// Listed in the enum's own order, which LateJoin relies on when it compares phases with >.
const RoundPhase kAll[] = {RoundPhase::Arriving,  RoundPhase::IntroFlight, RoundPhase::WaitingReady,
                           RoundPhase::Countdown, RoundPhase::Running,     RoundPhase::Reconciling,
                           RoundPhase::RoundOver};

TEST_F(RoundTest, ParticipantsFollowEveryPhaseInOrderAndEachChangeIsAnnouncedOnce) {
  Controller& controller = NewController();
  Recorder early = Join("early");
  round().Join(early);
  std::vector<RoundPhase> announced;
  round().phaseChanged.AddListener([&](RoundPhase phase) { announced.push_back(phase); });
  round().Begin(controller, game::RulesFor(game::GameModeType::FinishLine));
  game::MapSettings settings;
  settings.clampedMovement = true;
  round().UseSettings(settings);
  // Begin and the four phases up to Countdown together give four Holds, not five. Running gives
  // the Release, then Reconciling and RoundOver give one Stop each.
  for (RoundPhase phase : kAll) {
    // These ticks separate the start of the run from Begin, so a start tick taken too early would
    // not match. None follow, so the app's current tick is still the starting one when compared.
    if (phase == RoundPhase::Running) Tick(7);
    round().Advance(phase);
  }
  round().Advance(RoundPhase::Countdown);  // earlier: ignored
  round().Advance(RoundPhase::RoundOver);  // again: ignored
  EXPECT_EQ(announced, std::vector<RoundPhase>(std::begin(kAll), std::end(kAll)));
  // Held while placed (once on Begin, then per phase before the run), released once, stopped.
  EXPECT_EQ(early.calls,
            (std::vector<std::string>{"Hold", "Hold", "Hold", "Hold", "Release", "Stop", "Stop"}));
  EXPECT_EQ(early.StartTick(), app_.time().tick()) << "released from the tick the run began";
  EXPECT_TRUE(early.clamped) << "under the map's settings";
  // The round knows the recorder by address, so it has to leave before the test returns.
  round().Leave(early);
}

struct LateCase {
  RoundPhase phase;
  const char* expected;
};

class LateJoin : public RoundTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateJoin, AParticipantThatAppearsLateGetsTheCurrentPhaseAtOnce) {
  Controller& controller = NewController();
  round().Begin(controller, game::RulesFor(game::GameModeType::Survival));
  for (RoundPhase phase : kAll) {
    // With Running as the parameter, Arriving to Running are entered and the loop stops at
    // Reconciling. The recorder joins only afterwards, so its single Release comes from Join.
    if (phase > GetParam().phase) break;
    round().Advance(phase);
  }
  Recorder late = Join("late");
  int joined = 0;
  round().participantJoined.AddListener([&](game::Participant&) { ++joined; });
  round().Join(late);
  round().Join(late);  // once only
  EXPECT_EQ(late.calls, std::vector<std::string>{GetParam().expected});
  EXPECT_EQ(joined, 1);
  EXPECT_EQ(round().Find("late"), &late);
  // This Of finds a participant by its game object, unlike the static one that finds an app's
  // round.
  EXPECT_EQ(round().Of(late.Character()), &late);
  round().Leave(late);
  EXPECT_EQ(round().Find("late"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Phases, LateJoin,
                         ::testing::Values(LateCase{RoundPhase::Arriving, "Hold"},
                                           LateCase{RoundPhase::Countdown, "Hold"},
                                           LateCase{RoundPhase::Running, "Release"},
                                           LateCase{RoundPhase::Reconciling, "Stop"},
                                           LateCase{RoundPhase::RoundOver, "Stop"}),
                         [](const auto& info) { return game::PhaseName(info.param.phase); });

TEST_F(RoundTest, WithoutAControllerNothingIsHeldAndOnlyTheOwnerEndsTheRound) {
  Recorder loose = Join("loose");
  round().Join(loose);
  round().Advance(RoundPhase::Running);
  EXPECT_TRUE(loose.calls.empty()) << "a course played outside a round";
  EXPECT_TRUE(round().Entered("anyone")) << "no match list told: everyone counts";

  Controller& first = NewController();
  Controller& next = NewController();
  round().Begin(first, game::RulesFor(game::GameModeType::FinishLine));
  round().UseEntrants({"a"});
  EXPECT_FALSE(round().Entered("loose"));
  round().Begin(next, game::RulesFor(game::GameModeType::Custom));
  // End counts only for the current controller; next has replaced first, so this call changes
  // nothing.
  round().End(first);  // the old scene's controller goes after the new one began
  EXPECT_TRUE(round().active());
  EXPECT_EQ(round().controller(), &next);
  round().End(next);
  EXPECT_FALSE(round().active());
  // loose is still joined, so the list is emptied to make a call after the end visible.
  loose.calls.clear();
  round().Advance(RoundPhase::RoundOver);
  EXPECT_TRUE(loose.calls.empty());
  round().Leave(loose);
}

}  // namespace
