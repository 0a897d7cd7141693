#pragma once

#include <memory>
#include <vector>

#include "engine/physics/Collider.h"

class btTriangleMesh;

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
  std::unique_ptr<btCollisionShape> CreateShape(Vec3 scale, std::string& error) override;
  bool StaticOnly() const override { return !convex_; }

 private:
  std::unique_ptr<btCollisionShape> CreateHull(Vec3 scale, std::string& error);
  std::unique_ptr<btCollisionShape> CreateTriangles(Vec3 scale, std::string& error);

  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
  bool convex_ = false;
  std::unique_ptr<btTriangleMesh> mesh_;  // the data a triangle shape reads
};

}  // namespace engine
