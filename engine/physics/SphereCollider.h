/*
 * Collider with a single radius, 0.5 by default, measured before scaling; changes go through
 * SetRadius to reach the shape.
 */
#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider : public Collider {
 public:
  void DescribeFields(Fields& f) override;
  float radius() const { return radius_; }
  void SetRadius(float radius);

 protected:
  ColliderShape CreateShape(Vec3 scale, std::string& error) override;

 private:
  float radius_ = 0.5f;
};

}  // namespace engine
