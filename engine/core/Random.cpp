#include "engine/core/Random.h"

namespace engine {

int Random::Range(int min, int max) {
  if (max <= min) return min;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // Rejection keeps the draw unbiased for spans that do not divide 2^64.
  uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
  uint64_t draw = engine_();
  while (draw >= limit) draw = engine_();
  return static_cast<int>(min + static_cast<int64_t>(draw % span));
}

float Random::Value() {
  // 24 random bits give every float in [0, 1] on an even grid.
  return static_cast<float>(engine_() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
  return min + (max - min) * Value();
}

}  // namespace engine
