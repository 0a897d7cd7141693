#pragma once

namespace game {

// Where a round stands. The master client decides each step and every peer passes through the
// phases in this order.
enum class RoundPhase {
  Arriving,
  IntroFlight,
  WaitingReady,
  Countdown,
  Running,
  Reconciling,
  RoundOver
};

const char* PhaseName(RoundPhase phase);
// The characters are placed and held still until the countdown ends.
bool BeforeRun(RoundPhase phase);

}  // namespace game
