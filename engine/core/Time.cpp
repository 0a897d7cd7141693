/*
 * Turns integer microsecond and tick counts into seconds, and seconds back into counts. time and
 * deltaTime switch to the fixed timeline during a fixed step, so the same calls serve both kinds
 * of update.
 */
#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace engine {

SteadyClock::SteadyClock() : start_(std::chrono::steady_clock::now()) {}

int64_t SteadyClock::NowMicros() const {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

void ManualClock::AdvanceSeconds(double seconds) {
  Advance(Time::SecondsToMicros(seconds));
}

double Time::time() const {
  if (inFixedStep_) return fixedTime();
  return static_cast<double>(timeMicros_) / 1e6;
}

float Time::deltaTime() const {
  if (inFixedStep_) return fixedDeltaTime();
  return static_cast<float>(static_cast<double>(deltaMicros_) / 1e6);
}

double Time::realtimeSinceStartup() const {
  if (!clock_) return 0.0;
  return static_cast<double>(clock_->NowMicros() - clockStart_) / 1e6;
}

int64_t Time::SecondsToMicros(double seconds) {
  // Rounds to the nearest microsecond, as truncating would lose one whenever the product lands
  // just below a whole number.
  return static_cast<int64_t>(std::llround(seconds * 1e6));
}

// Rounds up: 0.02 s gives (20000 + 19998) / 20000 = 1 tick and 0.03 s gives 2. Negative times give
// 0.
int64_t Time::SecondsToTicks(double seconds) {
  // Less than a microsecond over a whole tick is float noise, not another tick.
  return std::max<int64_t>(0, (SecondsToMicros(seconds) + kTickMicros - 2) / kTickMicros);
}

}  // namespace engine
