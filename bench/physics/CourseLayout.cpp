/*
 * Lays out the benchmark course from a fixed seed and computes the paths that characters and
 * movers follow over time. Make draws its random numbers list after list, so changing one count
 * can shift everything scattered later. The path functions keep no state, so two simulations
 * asking for the same time get the same answer.
 */
#include "CourseLayout.h"

#include <cmath>

namespace bench {

namespace {
// A small generator of its own so both builds see the same course.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  float Next() {
    // Unsigned overflow wraps and serves as the modulus. The top 24 bits fit a float exactly, so
    // the result stays below 1.
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }

 private:
  uint32_t state_;
};
}  // namespace

CourseLayout CourseLayout::Make(int statics, int movers, int loose, int characters) {
  CourseLayout c;
  Lcg rng(12345);
  // Floor tiles 4 x 4 in a 20-wide strip, then walls and steps scattered over it.
  int tiles = statics * 3 / 5;
  // With 500 statics, 300 are tiles: 15 rows of 20, their tops at y = 0.
  for (int i = 0; i < tiles; ++i) {
    float x = static_cast<float>(i % 20) * 4.0f - 38.0f;
    float z = static_cast<float>(i / 20) * 4.0f - 2.0f;
    c.statics.push_back({engine::Vec3(x, -0.5f, z), engine::Vec3(4, 1, 4)});
  }
  for (int i = tiles; i < statics; ++i) {
    engine::Vec3 size(rng.Range(0.5f, 3.0f), rng.Range(0.3f, 2.0f), rng.Range(0.5f, 3.0f));
    engine::Vec3 p(rng.Range(-38, 38), size.y * 0.5f, rng.Range(0, 110));
    c.statics.push_back({p, size});
  }
  for (int i = 0; i < movers; ++i) {
    engine::Vec3 p(rng.Range(-30, 30), rng.Range(0.3f, 1.5f), rng.Range(5, 105));
    c.movers.push_back(
        {p, engine::Vec3(3, 0.4f, 3), rng.Range(1, 4), rng.Range(0.5f, 2.0f), i % 2 == 0 ? 0 : 2});
  }
  for (int i = 0; i < loose; ++i) {
    c.loose.push_back(
        {engine::Vec3(rng.Range(-30, 30), rng.Range(1, 4), rng.Range(5, 105)), i % 2 == 0});
  }
  for (int i = 0; i < characters; ++i) {
    c.characters.push_back({engine::Vec3(static_cast<float>(i % 5) * 3.0f - 6.0f, 1.0f,
                                         static_cast<float>(i / 5) * 3.0f + 2.0f),
                            static_cast<float>(i) * 0.7f});
  }
  return c;
}

// The circle's centre lies 8 units along z from the start and its radius is 8; at 0.4 radians per
// second a lap takes about 15.7 s.
engine::Vec3 CharacterTarget(const CourseLayout::Character& c, float t) {
  float a = c.phase + t * 0.4f;
  return c.start + engine::Vec3(std::sin(a) * 8.0f, 0.0f, std::cos(a) * 8.0f + 8.0f);
}

engine::Vec3 MoverPosition(const CourseLayout::Mover& m, float t) {
  engine::Vec3 p = m.start;
  p[m.axis] += std::sin(t * m.speed) * m.amplitude;
  return p;
}

}  // namespace bench
