/*
 * Finds the lights that can touch a sphere by filtering on distance, then sorts them and cuts the
 * list at the caller's limit.
 */
#include "engine/render/PointLightSelection.h"

#include <algorithm>

namespace engine {

std::vector<int> SelectPointLights(const std::vector<PointLightInfo>& lights, Vec3 center,
                                   float radius, int max) {
  std::vector<std::pair<float, int>> reaching;
  for (int i = 0; i < static_cast<int>(lights.size()); ++i) {
    const PointLightInfo& light = lights[static_cast<size_t>(i)];
    float distance = glm::length(light.position - center);
    // Sphere against sphere: with range 10 and radius 2, a light 11.9 away is kept and one exactly
    // 12 away is not.
    if (light.range > 0.0f && distance < light.range + radius) reaching.emplace_back(distance, i);
  }
  std::stable_sort(reaching.begin(), reaching.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> chosen;
  for (const auto& [distance, index] : reaching) {
    if (static_cast<int>(chosen.size()) >= max) break;
    chosen.push_back(index);
  }
  return chosen;
}

}  // namespace engine
