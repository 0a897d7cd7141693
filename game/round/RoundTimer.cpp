/*
 * Works out the time left as a budget of ticks minus those passed since the start tick, which
 * count only while the timer runs.
 */
#include "game/round/RoundTimer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"

namespace game {

void RoundTimer::Reset(double seconds) {
  running_ = false;
  ticks_ = std::llround(seconds / engine::Time::kFixedDeltaTime);
  startTick_ = 0;
}

void RoundTimer::Start(int64_t tick) {
  running_ = true;
  startTick_ = tick;
}

void RoundTimer::Stop(int64_t tick) {
  // Read before running_ is cleared, because TicksLeft counts no elapsed ticks on a stopped timer.
  ticks_ = TicksLeft(tick);
  running_ = false;
}

int64_t RoundTimer::TicksLeft(int64_t tick) const {
  int64_t elapsed = running_ ? tick - startTick_ : 0;
  return std::max<int64_t>(0, ticks_ - elapsed);
}

double RoundTimer::SecondsLeft(int64_t tick) const {
  return static_cast<double>(TicksLeft(tick)) * engine::Time::kFixedDeltaTime;
}

void RoundTimer::SetSecondsLeft(double seconds, int64_t tick) {
  int64_t left = static_cast<int64_t>(std::ceil(seconds / engine::Time::kFixedDeltaTime));
  // Moves the start so that the budget minus the elapsed ticks equals left: budget 3000, left 500
  // and tick 4000 give start 1500.
  startTick_ = tick - (ticks_ - left);
}

}  // namespace game
