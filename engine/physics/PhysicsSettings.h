#pragma once

#include <array>
#include <cstdint>

namespace engine {

inline constexpr int kLayerCount = 32;
inline constexpr uint32_t kAllLayers = 0xffffffffu;

// Which layers collide with which, and whether queries see triggers by default. Shared by every
// world of one App.
class PhysicsSettings {
 public:
  PhysicsSettings() { rows_.fill(kAllLayers); }

  // Symmetric: ignoring (a, b) also ignores (b, a).
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;
  bool LayersCollide(int a, int b) const;
  uint32_t CollisionMask(int layer) const;
  // Bumped by every matrix change so worlds refresh their pairs.
  uint64_t revision() const { return revision_; }

  bool queriesHitTriggers = true;

 private:
  std::array<uint32_t, kLayerCount> rows_{};
  uint64_t revision_ = 0;
};

}  // namespace engine
