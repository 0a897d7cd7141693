#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
 public:
  void DescribeFields(Fields& f) override;
  // Full extents in the object's space.
  Vec3 size() const { return size_; }
  void SetSize(Vec3 size);

 protected:
  ColliderShape CreateShape(Vec3 scale, std::string& error) override;

 private:
  Vec3 size_{1.0f};
};

}  // namespace engine
