/*
 * Turns a phase into its enumerator's name and tells the phases before Running from the rest, the
 * second by comparing the order in which the enum declares them.
 */
#include "game/round/RoundPhase.h"

namespace game {

const char* PhaseName(RoundPhase phase) {
  switch (phase) {
    case RoundPhase::Arriving:
      return "Arriving";
    case RoundPhase::IntroFlight:
      return "IntroFlight";
    case RoundPhase::WaitingReady:
      return "WaitingReady";
    case RoundPhase::Countdown:
      return "Countdown";
    case RoundPhase::Running:
      return "Running";
    case RoundPhase::Reconciling:
      return "Reconciling";
    case RoundPhase::RoundOver:
      return "RoundOver";
  }
  // Reached only by a value outside the enum.
  return "?";
}

bool BeforeRun(RoundPhase phase) {
  return phase < RoundPhase::Running;
}

}  // namespace game
