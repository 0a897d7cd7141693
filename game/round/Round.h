#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/core/Event.h"
#include "game/round/MapSettings.h"
#include "game/round/RoundPhase.h"

namespace engine {
class App;
class Component;
class GameObject;
}  // namespace engine

namespace game {

class Participant;
class RoundRules;

// The round of the App's map scene, as everything below the match sees it: its phase, its kind's
// rules, the map's settings and the characters taking part. The scene's round controller moves
// it through the phases (the master client decides, every peer follows); every change is
// announced through phaseChanged and applied to each participant, and a participant that joins
// later gets the current phase at once. Between rounds (no controller) nothing is held.
class Round : public engine::AppService {
 public:
  // The App's round, made on first use.
  static Round& Of(engine::App& app);

  explicit Round(engine::App& app) : app_(app) {}

  // A round controller takes the App's round: Arriving, under its kind's rules.
  void Begin(engine::Component& controller, const RoundRules& rules);
  // The controller went with its scene; characters carried on keep what they were last told.
  void End(const engine::Component& controller);
  // The scene's round controller while a round is on, for those above it that show or feed it.
  engine::Component* controller() const { return controller_; }
  bool active() const { return rules_ != nullptr; }
  const RoundRules* rules() const { return rules_; }
  RoundPhase phase() const { return phase_; }
  bool running() const { return active() && phase_ == RoundPhase::Running; }

  void UseSettings(const MapSettings& settings);
  const MapSettings& settings() const { return settings_; }

  // The countdown's beat, the length of one step's animation (1 s unless whoever shows it says).
  void UseCountdownBeat(float seconds) { countdownBeat_ = seconds > 0.0f ? seconds : 1.0f; }
  float countdownBeat() const { return countdownBeat_; }

  // The round's shared clock: the tick of this App at which the room's clock reaches the round's
  // start (the end of the countdown as the master client timed it), so the pieces that move with
  // the round stand at the same place on every peer at the same server time. A peer that heard the
  // start late gets a tick in its past. Until told, the clock starts with this App's own run.
  void UseClockStart(int64_t tick);
  // Ticks of the shared clock at this App's tick `now`: 0 before the round runs, and before the
  // clock's start.
  int64_t ClockTicks(int64_t now) const;
  bool clockRunning() const { return active() && phase_ >= RoundPhase::Running; }

  // Phases only move forward; a repeated or earlier phase changes nothing.
  void Advance(RoundPhase next);
  // The round is over for the characters: each is fixed where it stands.
  void FreezeParticipants();

  // The names the match list enters in this round; until told, everyone counts as entered (a
  // course played outside a match).
  void UseEntrants(std::vector<std::string> names);
  bool Entered(const std::string& nickname) const;

  // A participant's character left the course at the finish (or the elimination zone).
  void LeftCourse(Participant& participant) { leftCourse.Invoke(participant); }

  void Join(Participant& participant);
  void Leave(Participant& participant);
  const std::vector<Participant*>& participants() const { return participants_; }
  // The participant of that name, or null.
  Participant* Find(const std::string& nickname) const;
  // The participant whose character is that object, or null.
  Participant* Of(const engine::GameObject& character) const;

  // What the round tells those who show it (texts, cameras, sound). The round's
  // controller announces each moment; nothing here knows who listens.
  engine::Event<RoundPhase> phaseChanged;
  engine::Event<const MapSettings&> settingsChanged;
  // The round will be played in this scene (this peer is connected and it was not played yet).
  engine::Event<> prepared;
  // The intro flight over the course begins.
  engine::Event<> introStarted;
  // One step of the countdown: "3", "2", "1", "GOOO!".
  engine::Event<const std::string&> countdownTick;
  // A character known on this peer crossed the finish: qualified, or eliminated.
  engine::Event<const std::string&, bool> crossed;
  // The lists or the quota changed.
  engine::Event<> countsChanged;
  // The round is over and its characters stand frozen.
  engine::Event<> charactersFrozen;
  // Each player is shown whether they qualified.
  engine::Event<> resultsDue;
  // A participant joined (after its phase was applied).
  engine::Event<Participant&> participantJoined;
  engine::Event<Participant&> leftCourse;

 private:
  void Apply(Participant& participant) const;

  engine::App& app_;
  engine::Component* controller_ = nullptr;
  const RoundRules* rules_ = nullptr;
  RoundPhase phase_ = RoundPhase::Arriving;
  MapSettings settings_;
  float countdownBeat_ = 1.0f;
  int64_t startTick_ = 0;
  bool clockKnown_ = false;
  int64_t clockStartTick_ = 0;
  bool entrantsKnown_ = false;
  std::vector<std::string> entrants_;
  std::vector<Participant*> participants_;
};

}  // namespace game
