/*
 * Turns vertex and index lists into a Bullet shape, either a convex hull or a triangle mesh.
 * SetMesh stores its input unchecked; checking happens in CreateShape, which returns an empty
 * shape and a message when the data cannot be used. Scale is baked into the points, so a different
 * scale needs a new shape.
 */
#include "engine/physics/MeshCollider.h"

#include <btBulletCollisionCommon.h>

#include "engine/core/Fields.h"
#include "engine/physics/BulletConvert.h"
#include "engine/physics/ColliderInternal.h"

namespace engine {

namespace {
constexpr float kTinyArea = 1e-10f;

bool AllFinite(const std::vector<Vec3>& points) {
  for (const Vec3& p : points) {
    if (!IsFinite(p)) return false;
  }
  return true;
}

// True when the points span a volume, not just a plane or a line.
bool SpansVolume(const std::vector<Vec3>& points) {
  if (points.size() < 4) return false;
  const Vec3& a = points[0];
  // Looks for a point distinct from the first, as duplicates would give an edge of zero length.
  size_t bIndex = 1;
  while (bIndex < points.size() && glm::length(points[bIndex] - a) < 1e-6f) ++bIndex;
  if (bIndex == points.size()) return false;
  Vec3 ab = points[bIndex] - a;
  Vec3 normal(0.0f);
  // Points on the line through a and b give a zero cross product; the first one off it fixes a
  // plane.
  for (const Vec3& p : points) {
    Vec3 n = glm::cross(ab, p - a);
    if (glm::length(n) > 1e-6f) {
      normal = glm::normalize(n);
      break;
    }
  }
  if (glm::length(normal) == 0.0f) return false;
  // Any point off that plane proves a volume. For (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1),
  // so (0,0,1) passes at distance 1 while (1,1,0) lies at 0.
  for (const Vec3& p : points) {
    if (std::abs(glm::dot(p - a, normal)) > 1e-5f) return true;
  }
  return false;
}
}  // namespace

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

void MeshCollider::DescribeFields(Fields& f) {
  Collider::DescribeFields(f);
  f("vertices", vertices_)("triangles", triangles_)("convex", convex_);
}

void MeshCollider::SetMesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
  vertices_ = std::move(vertices);
  triangles_ = std::move(triangles);
  ShapeChanged();
}

void MeshCollider::SetConvex(bool convex) {
  convex_ = convex;
  ShapeChanged();
}

ColliderShape MeshCollider::CreateShape(Vec3 scale, std::string& error) {
  if (!AllFinite(vertices_)) {
    error = "degenerate mesh: a vertex is not finite";
    return {};
  }
  return convex_ ? CreateHull(scale, error) : CreateTriangles(scale, error);
}

ColliderShape MeshCollider::CreateHull(Vec3 scale, std::string& error) {
  std::vector<Vec3> scaled;
  scaled.reserve(vertices_.size());
  for (const Vec3& v : vertices_) scaled.push_back(v * scale);
  // Tested after scaling, because a zero scale on one axis flattens a mesh that had volume.
  if (!SpansVolume(scaled)) {
    error = "degenerate mesh: a convex hull needs at least 4 vertices that span a volume";
    return {};
  }
  auto hull = std::make_unique<btConvexHullShape>();
  // Passing false puts off the bounds update, which then runs once for all points instead of once
  // per point.
  for (const Vec3& v : scaled) hull->addPoint(physics_detail::ToBt(v), false);
  hull->recalcLocalAabb();
  hull->optimizeConvexHull();
  return ColliderShape(std::move(hull));
}

ColliderShape MeshCollider::CreateTriangles(Vec3 scale, std::string& error) {
  if (triangles_.empty() || triangles_.size() % 3 != 0) {
    error = "degenerate mesh: triangles need three indices each";
    return {};
  }
  auto mesh = std::make_unique<btTriangleMesh>();
  int kept = 0;
  for (size_t i = 0; i < triangles_.size(); i += 3) {
    Vec3 corner[3];
    for (int k = 0; k < 3; ++k) {
      int index = triangles_[i + static_cast<size_t>(k)];
      // The sign is tested before the cast, which would turn -1 into a huge value. A bad index
      // rejects the whole mesh, whereas a flat triangle is merely skipped.
      if (index < 0 || static_cast<size_t>(index) >= vertices_.size()) {
        error = "degenerate mesh: index " + std::to_string(index) + " out of range";
        return {};
      }
      corner[k] = vertices_[static_cast<size_t>(index)] * scale;
    }
    // This length is twice the triangle's area: perpendicular sides of 1 and 2 give 2.
    float area = glm::length(glm::cross(corner[1] - corner[0], corner[2] - corner[0]));
    if (area <= kTinyArea) continue;
    mesh->addTriangle(physics_detail::ToBt(corner[0]), physics_detail::ToBt(corner[1]),
                      physics_detail::ToBt(corner[2]), false);
    ++kept;
  }
  if (kept == 0) {
    error = "degenerate mesh: no triangle has an area";
    return {};
  }
  // The shape keeps a raw pointer to the mesh. Moving the unique_ptr does not move the mesh
  // itself, so the pointer still holds after the return.
  auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
  return ColliderShape(std::move(shape), std::move(mesh));
}

}  // namespace engine
