#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace bench {

// The benchmark course, laid out once and built twice: through the engine and with raw Bullet.
struct CourseLayout {
  struct Box {
    engine::Vec3 position;
    engine::Vec3 size;
  };
  struct Mover {
    engine::Vec3 start;
    engine::Vec3 size;
    float amplitude;
    float speed;  // radians of the sine per second
    int axis;     // 0: x, 2: z
  };
  struct Loose {
    engine::Vec3 position;
    bool sphere;
  };
  struct Character {
    engine::Vec3 start;
    float phase;
  };
  std::vector<Box> statics;
  std::vector<Mover> movers;
  std::vector<Loose> loose;
  std::vector<Character> characters;

  static CourseLayout Make(int statics = 500, int movers = 50, int loose = 100,
                           int characters = 20);
};

// Where a character heads at time t: round a circle, so it keeps running into things.
engine::Vec3 CharacterTarget(const CourseLayout::Character& c, float t);
// Where a mover is at time t.
engine::Vec3 MoverPosition(const CourseLayout::Mover& m, float t);

}  // namespace bench
