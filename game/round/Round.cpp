/*
 * Keeps the round's phase and passes it on to the characters taking part. Begin installs the
 * controller and its rules and resets the settings, clock and entrants, so UseSettings,
 * UseClockStart and UseEntrants have to follow it. Advance then moves the phase, and Apply turns
 * it into Hold, Release or Stop for each participant. Participants carry over from one round to
 * the next as plain pointers, so each must Leave before it is destroyed.
 */
#include "game/round/Round.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/round/Participant.h"

namespace game {

Round& Round::Of(engine::App& app) {
  if (auto* round = app.Service<Round>()) return *round;
  return app.AddService(std::make_unique<Round>(app));
}

void Round::Begin(engine::Component& controller, const RoundRules& rules) {
  controller_ = &controller;
  rules_ = &rules;
  phase_ = RoundPhase::Arriving;
  settings_ = MapSettings{};
  countdownBeat_ = 1.0f;
  startTick_ = 0;
  clockKnown_ = false;
  clockStartTick_ = 0;
  entrantsKnown_ = false;
  entrants_.clear();
  for (Participant* participant : participants_) Apply(*participant);
  phaseChanged.Invoke(phase_);
}

void Round::End(const engine::Component& controller) {
  // A controller of the next scene may have begun its round already.
  if (controller_ != &controller) return;
  controller_ = nullptr;
  rules_ = nullptr;
}

void Round::Advance(RoundPhase next) {
  if (!active() || next <= phase_) return;
  phase_ = next;
  app_.log().Info(std::string("round: ") + PhaseName(next));
  if (next == RoundPhase::Running) {
    startTick_ = app_.time().tick();
    // A start given before the run is kept; one that arrives later still replaces this fallback.
    if (!clockKnown_) clockStartTick_ = startTick_;
  }
  // A participant may leave (its character destroyed) while another is applied.
  auto participants = participants_;
  for (Participant* participant : participants) {
    if (std::find(participants_.begin(), participants_.end(), participant) != participants_.end()) {
      Apply(*participant);
    }
  }
  phaseChanged.Invoke(next);
}

void Round::UseClockStart(int64_t tick) {
  if (!active()) return;
  clockKnown_ = true;
  clockStartTick_ = tick;
}

int64_t Round::ClockTicks(int64_t now) const {
  if (!clockRunning()) return 0;
  // With the clock's start at tick 1200, tick 1260 gives 60 and tick 1190 gives 0.
  return std::max<int64_t>(0, now - clockStartTick_);
}

void Round::FreezeParticipants() {
  auto participants = participants_;
  for (Participant* participant : participants) participant->Freeze();
}

void Round::Apply(Participant& participant) const {
  if (!active()) return;
  if (BeforeRun(phase_)) {
    participant.Hold();
  } else if (phase_ == RoundPhase::Running) {
    participant.Release(settings_, startTick_);
  } else {
    participant.Stop();
  }
}

void Round::UseSettings(const MapSettings& settings) {
  // Participants receive settings only through Release, so a change while Running reaches the
  // listeners and later joiners, not the characters already released.
  settings_ = settings;
  settingsChanged.Invoke(settings_);
}

void Round::UseEntrants(std::vector<std::string> names) {
  entrantsKnown_ = true;
  entrants_ = std::move(names);
}

bool Round::Entered(const std::string& nickname) const {
  // Once names are given the list is strict, and an empty one enters nobody.
  if (!entrantsKnown_) return true;
  return std::find(entrants_.begin(), entrants_.end(), nickname) != entrants_.end();
}

void Round::Join(Participant& participant) {
  if (std::find(participants_.begin(), participants_.end(), &participant) != participants_.end())
    return;
  participants_.push_back(&participant);
  Apply(participant);
  participantJoined.Invoke(participant);
}

void Round::Leave(Participant& participant) {
  std::erase(participants_, &participant);
}

Participant* Round::Find(const std::string& nickname) const {
  // A participant whose name is not known yet also answers "", so an empty search could match it.
  if (nickname.empty()) return nullptr;
  for (Participant* participant : participants_) {
    if (participant->Nickname() == nickname) return participant;
  }
  return nullptr;
}

Participant* Round::Of(const engine::GameObject& character) const {
  for (Participant* participant : participants_) {
    if (&participant->Character() == &character) return participant;
  }
  return nullptr;
}

}  // namespace game
