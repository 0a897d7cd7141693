#pragma once

#include <nlohmann/json.hpp>

#include "engine//core/Math.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// An axis-aligned rectangle: its lower corner (x, y) and its size. In canvas space y grows upwards
// from the bottom edge; in screen space (ScreenRect) y grows downwards from the top edge.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vec2 p) const {
    return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Colours are RGBA in 0..1.
using Color = Vec4;
inline constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The nine places a child or a line of text can sit in its box.
enum class Alignment {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
// 0, 0.5 or 1 along x (left to right) and y (top to bottom) for an alignment.
inline float AlignmentX(Alignment a) {
  return static_cast<float>(static_cast<int>(a) % 3) * 0.5f;
}
inline float AlignmentY(Alignment a) {
  return static_cast<float>(static_cast<int>(a) / 3) * 0.5f;
}

PARTYRUN_JSON_ENUM(Alignment, {{Alignment::UpperLeft, "UpperLeft"},
                               {Alignment::UpperCenter, "UpperCenter"},
                               {Alignment::UpperRight, "UpperRight"},
                               {Alignment::MiddleLeft, "MiddleLeft"},
                               {Alignment::MiddleCenter, "MiddleCenter"},
                               {Alignment::MiddleRight, "MiddleRight"},
                               {Alignment::LowerLeft, "LowerLeft"},
                               {Alignment::LowerCenter, "LowerCenter"},
                               {Alignment::LowerRight, "LowerRight"}})

}  // namespace engine
