/*
 * Builds a Bullet box from a stored full size and the object's scale. The setter refuses a bad
 * size and keeps the old one; shape creation checks again, because described fields and the scale
 * bypass the setter.
 */
#include "engine/physics/BoxCollider.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>

#include "engine/core/Fields.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/ColliderInternal.h"

namespace engine {

void BoxCollider::DescribeFields(Fields& f) {
  Collider::DescribeFields(f);
  f("size", size_);
}

void BoxCollider::SetSize(Vec3 size) {
  if (!IsFinite(size) || size.x < 0 || size.y < 0 || size.z < 0) {
    Refuse("box size must be finite and not negative");
    return;
  }
  size_ = size;
  ShapeChanged();
}

ColliderShape BoxCollider::CreateShape(Vec3 scale, std::string& error) {
  // Bullet takes half extents: size 2 at scale 3 gives 3.
  Vec3 half = size_ * scale * 0.5f;
  if (!IsFinite(half) || half.x < 0 || half.y < 0 || half.z < 0) {
    error = "box size must be finite and not negative";
    // Failure returns an empty shape, with the reason in error.
    return {};
  }
  auto box = std::make_unique<btBoxShape>(physics_detail::ToBt(half));
  // Bullet keeps the margin inside the box; thin boxes need a thinner one.
  float smallest = std::min({half.x, half.y, half.z});
  float margin = std::clamp(smallest * 0.5f, 0.001f, box->getMargin());
  if (margin < box->getMargin()) box->setMargin(margin);
  return ColliderShape(std::move(box));
}

}  // namespace engine
