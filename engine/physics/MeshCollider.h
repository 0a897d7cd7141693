#pragma once

#include <memory>
#include <vector>

#include "engine/physics/Collider.h"

namespace engine {

// A triangle mesh (static or kinematic only) or, with `convex`, the convex hull of its vertices,
// which may also move with a dynamic body.
class MeshCollider : public Collider {
 public:
  MeshCollider();
  ~MeshCollider() override;
  void DescribeFields(Fields& f) override;

  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  // Three indices per triangle; a convex hull reads only the vertices.
  void SetMesh(std::vector<Vec3> vertices, std::vector<int> triangles);
  bool convex() const { return convex_; }
  void SetConvex(bool convex);

 protected:
  ColliderShape CreateShape(Vec3 scale, std::string& error) override;
  bool StaticOnly() const override { return !convex_; }

 private:
  ColliderShape CreateHull(Vec3 scale, std::string& error);
  ColliderShape CreateTriangles(Vec3 scale, std::string& error);

  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
  bool convex_ = false;
};

}  // namespace engine
