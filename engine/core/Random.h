#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace engine {

// The App's one random generator. mt19937_64 is specified bit for bit by the standard, and the
// ranges below are computed here rather than by the library's distributions (which differ between
// standard libraries), so one seed gives the same draws everywhere.
class Random {
 public:
  explicit Random(uint64_t seed = 1) : engine_(seed) {}

  void Seed(uint64_t seed) { engine_.seed(seed); }
  uint64_t Next() { return engine_(); }
  // [min, max) for integers, like the engine convention; returns min when the range is empty.
  int Range(int min, int max);
  // [min, max] for floats.
  float Range(float min, float max);
  // [0, 1]
  float Value();
  bool Chance(float probability) { return Value() < probability; }

  template <class T>
  void Shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) {
      size_t j = static_cast<size_t>(Range(0, static_cast<int>(i)));
      std::swap(items[i - 1], items[j]);
    }
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace engine
