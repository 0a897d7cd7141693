#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace engine {

// At most this many point lights light one draw; the shader has room for no more.
inline constexpr int kMaxPointLights = 8;

struct PointLightInfo {
  Vec3 position{0.0f};
  float range = 0.0f;
};

// The lights (indices into lights) whose range reaches a sphere around center, nearest first
// (ties in list order), at most max of them.
std::vector<int> SelectPointLights(const std::vector<PointLightInfo>& lights, Vec3 center,
                                   float radius, int max = kMaxPointLights);

}  // namespace engine
