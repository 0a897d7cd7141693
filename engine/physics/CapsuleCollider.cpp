/*
 * Builds a Bullet capsule along a chosen axis from a radius, a full height and the object's scale.
 * The setters refuse bad values and keep the old ones; shape creation checks again, because
 * described fields and the scale bypass them.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include <btBulletCollisionCommon.h>

#include "engine/core/Fields.h"
#include "engine/physics/ColliderInternal.h"

namespace engine {

void CapsuleCollider::DescribeFields(Fields& f) {
  Collider::DescribeFields(f);
  f("radius", radius_)("height", height_)("direction", direction_);
}

void CapsuleCollider::SetRadius(float radius) {
  if (!std::isfinite(radius) || radius < 0) {
    Refuse("capsule radius must be finite and not negative");
    return;
  }
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  if (!std::isfinite(height) || height < 0) {
    Refuse("capsule height must be finite and not negative");
    return;
  }
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    Refuse("capsule direction must be 0, 1 or 2");
    return;
  }
  direction_ = axis;
  ShapeChanged();
}

ColliderShape CapsuleCollider::CreateShape(Vec3 scale, std::string& error) {
  if (direction_ < 0 || direction_ > 2) {
    error = "capsule direction must be 0, 1 or 2";
    return {};
  }
  // These are the two axes across the capsule: direction 1 gives 2 and 0.
  int a = (direction_ + 1) % 3;
  int b = (direction_ + 2) % 3;
  // A capsule's cross-section is round, so the larger scale wins: radius 0.5 with scales 1 and 3
  // gives 1.5.
  float r = radius_ * std::max(scale[a], scale[b]);
  float h = height_ * scale[direction_];
  if (!std::isfinite(r) || !std::isfinite(h) || r < 0 || h < 0) {
    error = "capsule radius and height must be finite and not negative";
    return {};
  }
  // Bullet wants the length without the caps: height 2 and radius 0.5 leave 1. A height below
  // twice the radius leaves 0, a sphere.
  float cylinder = std::max(0.0f, h - 2.0f * r);
  switch (direction_) {
    case 0:
      return ColliderShape(std::make_unique<btCapsuleShapeX>(r, cylinder));
    case 2:
      return ColliderShape(std::make_unique<btCapsuleShapeZ>(r, cylinder));
    default:
      return ColliderShape(std::make_unique<btCapsuleShape>(r, cylinder));
  }
}

}  // namespace engine
