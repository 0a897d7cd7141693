/*
 * Keeps the layer matrix as one 32-bit row per layer, and treats a layer outside the valid range
 * as colliding with everything.
 */
#include "engine/physics/PhysicsSettings.h"

namespace engine {

namespace {
bool ValidLayer(int layer) {
  return layer >= 0 && layer < kLayerCount;
}
}  // namespace

void PhysicsSettings::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (!ValidLayer(a) || !ValidLayer(b)) return;
  uint32_t bitA = 1u << a;
  uint32_t bitB = 1u << b;
  if (ignore) {
    // Ignoring (2, 5) clears bit 5 of row 2 and bit 2 of row 5, so either lookup order agrees.
    rows_[a] &= ~bitB;
    rows_[b] &= ~bitA;
  } else {
    rows_[a] |= bitB;
    rows_[b] |= bitA;
  }
  ++revision_;
}

bool PhysicsSettings::GetIgnoreLayerCollision(int a, int b) const {
  return !LayersCollide(a, b);
}

bool PhysicsSettings::LayersCollide(int a, int b) const {
  if (!ValidLayer(a) || !ValidLayer(b)) return true;
  return (rows_[a] >> b) & 1u;
}

uint32_t PhysicsSettings::CollisionMask(int layer) const {
  return ValidLayer(layer) ? rows_[layer] : kAllLayers;
}

}  // namespace engine
