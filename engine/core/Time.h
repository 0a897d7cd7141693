#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

// Where an App reads the passing of time. The real one follows the steady clock; tests and the
// multi-peer harness advance a manual one by hand, so simulated time never depends on the machine.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMicros() const = 0;
};

class SteadyClock final : public Clock {
 public:
  SteadyClock();
  int64_t NowMicros() const override;

 private:
  std::chrono::steady_clock::time_point start_;
};

class ManualClock final : public Clock {
 public:
  int64_t NowMicros() const override { return now_; }
  void Advance(int64_t micros) { now_ += micros; }
  void AdvanceSeconds(double seconds);

 private:
  int64_t now_ = 0;
};

// Simulated time of one App. Fixed steps are counted in integer ticks of 0.02 s, so the fixed
// timeline never drifts; frame time accumulates in microseconds.
class Time {
 public:
  static constexpr int64_t kTickMicros = 20000;
  static constexpr double kFixedDeltaTime = 0.02;
  static constexpr int kTicksPerSecond = 50;

  // Seconds of simulated time; inside a fixed step this is the fixed timeline, as callers of
  // FixedUpdate expect.
  double time() const;
  // Seconds the current frame covers; inside a fixed step, the fixed step.
  float deltaTime() const;
  float fixedDeltaTime() const { return static_cast<float>(kFixedDeltaTime); }
  double fixedTime() const { return static_cast<double>(tick_) * kFixedDeltaTime; }
  int64_t frameCount() const { return frameCount_; }
  int64_t tick() const { return tick_; }
  int64_t timeMicros() const { return timeMicros_; }
  bool inFixedStep() const { return inFixedStep_; }
  // The clock the App reads, unscaled and unclamped.
  double realtimeSinceStartup() const;

  static int64_t SecondsToMicros(double seconds);
  // The whole ticks that cover at least `seconds`: a wait counted in ticks never ends early.
  static int64_t SecondsToTicks(double seconds);

 private:
  friend class App;
  int64_t timeMicros_ = 0;
  int64_t deltaMicros_ = 0;
  int64_t tick_ = 0;
  int64_t frameCount_ = 0;
  bool inFixedStep_ = false;
  const Clock* clock_ = nullptr;
  int64_t clockStart_ = 0;
};

}  // namespace engine
