#pragma once

#include <cstdint>

namespace game {

// The round's clock, counted in the App's fixed-step ticks so every peer's timer runs the same
// simulated time, whatever its frame rate.
class RoundTimer {
 public:
  // A stopped timer holding `seconds`.
  void Reset(double seconds);
  void Start(int64_t tick);
  // Keeps what is left at `tick`.
  void Stop(int64_t tick);
  bool running() const { return running_; }
  // Seconds left at `tick` (0 once it has run out).
  double SecondsLeft(int64_t tick) const;
  bool RunOut(int64_t tick) const { return running_ && TicksLeft(tick) <= 0; }
  // Leaves `seconds` on the timer from `tick` on.
  void SetSecondsLeft(double seconds, int64_t tick);

 private:
  int64_t TicksLeft(int64_t tick) const;

  bool running_ = false;
  int64_t ticks_ = 0;
  int64_t startTick_ = 0;
};

}  // namespace game
