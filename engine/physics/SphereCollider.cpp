/*
 * A sphere collider whose radius follows the object's scale. SetRadius stores a checked value and
 * reports the change; CreateShape builds the Bullet sphere from it.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "engine/core/Fields.h"
#include "engine/physics/ColliderInternal.h"

namespace engine {

void SphereCollider::DescribeFields(Fields& f) {
  Collider::DescribeFields(f);
  f("radius", radius_);
}

void SphereCollider::SetRadius(float radius) {
  if (!std::isfinite(radius) || radius < 0) {
    Refuse("sphere radius must be finite and not negative");
    return;
  }
  radius_ = radius;
  ShapeChanged();
}

ColliderShape SphereCollider::CreateShape(Vec3 scale, std::string& error) {
  // A Bullet sphere cannot be stretched, so the largest axis wins: radius 0.5 with scale (1, 2, 3)
  // gives 1.5.
  float r = radius_ * std::max({scale.x, scale.y, scale.z});
  if (!std::isfinite(r) || r < 0) {
    error = "sphere radius must be finite and not negative";
    return {};
  }
  return ColliderShape(std::make_unique<btSphereShape>(r));
}

}  // namespace engine
