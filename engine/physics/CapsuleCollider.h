#pragma once

#include "engine/physics/Collider.h"

namespace engine {

// A capsule along one of the object's axes; `height` includes both caps.
class CapsuleCollider : public Collider {
 public:
  void DescribeFields(Fields& f) override;
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);
  // 0: X, 1: Y, 2: Z.
  int direction() const { return direction_; }
  void SetDirection(int axis);

 protected:
  ColliderShape CreateShape(Vec3 scale, std::string& error) override;

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace engine
