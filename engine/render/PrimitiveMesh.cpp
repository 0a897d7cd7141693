#include "engine/render/PrimitiveMesh.h"

#include <cmath>
#include <utility>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 24;  // around the round shapes
constexpr int kRings = 12;     // from pole to pole of a sphere

void AddQuad(MeshData& mesh, Vec3 origin, Vec3 u, Vec3 v, Vec3 normal) {
  auto base = static_cast<uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({origin, normal, Vec2(0, 0)});
  mesh.vertices.push_back({origin + u, normal, Vec2(1, 0)});
  mesh.vertices.push_back({origin + u + v, normal, Vec2(1, 1)});
  mesh.vertices.push_back({origin + v, normal, Vec2(0, 1)});
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

MeshData Box() {
  MeshData mesh;
  const Vec3 axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
  for (int a = 0; a < 3; ++a) {
    Vec3 n = axes[a];
    Vec3 u = axes[(a + 1) % 3];
    Vec3 v = axes[(a + 2) % 3];
    AddQuad(mesh, 0.5f * (n - u - v), u, v, n);
    AddQuad(mesh, 0.5f * (-n - u - v), v, u, -n);
  }
  return mesh;
}

// Rows of rings joined by strips. ringY(r) and ringRadius(r) place ring r; normals come from
// normalAt(r, direction in the ground plane).
template <class Place, class Normal>
void Lathe(MeshData& mesh, int rings, Place place, Normal normalAt) {
  auto base = static_cast<uint32_t>(mesh.vertices.size());
  for (int r = 0; r <= rings; ++r) {
    for (int s = 0; s <= kSegments; ++s) {
      float angle = 2.0f * kPi * static_cast<float>(s) / kSegments;
      Vec3 around(std::cos(angle), 0.0f, std::sin(angle));
      Vec2 yr = place(r);
      Vec2 uv(static_cast<float>(s) / kSegments, static_cast<float>(r) / rings);
      mesh.vertices.push_back(
          {Vec3(around.x * yr.y, yr.x, around.z * yr.y), normalAt(r, around), uv});
    }
  }
  const uint32_t row = kSegments + 1;
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      uint32_t a = base + static_cast<uint32_t>(r) * row + static_cast<uint32_t>(s);
      uint32_t b = a + row;
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
}

// A half-sphere of radius 0.5 whose centre sits at height centerY; up selects the upper one.
void Cap(MeshData& mesh, float centerY, bool up) {
  const int rings = kRings / 2;
  auto latitude = [&](int r) {
    float t = static_cast<float>(r) / rings;  // 0 at the pole, 1 at the equator
    return (up ? 1.0f : -1.0f) * (kPi / 2.0f) * (1.0f - t);
  };
  Lathe(
      mesh, rings,
      [&](int r) {
        float lat = latitude(r);
        return Vec2(centerY + 0.5f * std::sin(lat), 0.5f * std::cos(lat));
      },
      [&](int r, Vec3 around) {
        float lat = latitude(r);
        return Vec3(around.x * std::cos(lat), std::sin(lat), around.z * std::cos(lat));
      });
}

void Tube(MeshData& mesh, float bottom, float top) {
  Lathe(
      mesh, 1, [&](int r) { return Vec2(r == 0 ? bottom : top, 0.5f); },
      [](int, Vec3 around) { return around; });
}

void Disc(MeshData& mesh, float y, bool up) {
  auto center = static_cast<uint32_t>(mesh.vertices.size());
  Vec3 n(0.0f, up ? 1.0f : -1.0f, 0.0f);
  mesh.vertices.push_back({Vec3(0.0f, y, 0.0f), n, Vec2(0.5f)});
  for (int s = 0; s <= kSegments; ++s) {
    float angle = 2.0f * kPi * static_cast<float>(s) / kSegments;
    Vec2 flat(0.5f * std::cos(angle), 0.5f * std::sin(angle));
    mesh.vertices.push_back({Vec3(flat.x, y, flat.y), n, flat + Vec2(0.5f)});
  }
  for (uint32_t s = 0; s < kSegments; ++s) {
    mesh.indices.insert(mesh.indices.end(), {center, center + 1 + s, center + 2 + s});
  }
}

MeshData Sphere() {
  MeshData mesh;
  Cap(mesh, 0.0f, true);
  Cap(mesh, 0.0f, false);
  return mesh;
}

MeshData Capsule() {
  MeshData mesh;
  Cap(mesh, 0.5f, true);
  Tube(mesh, -0.5f, 0.5f);
  Cap(mesh, -0.5f, false);
  return mesh;
}

MeshData Cylinder() {
  MeshData mesh;
  Tube(mesh, -1.0f, 1.0f);
  Disc(mesh, 1.0f, true);
  Disc(mesh, -1.0f, false);
  return mesh;
}

MeshData Plane() {
  MeshData mesh;
  AddQuad(mesh, Vec3(-5.0f, 0.0f, -5.0f), Vec3(0, 0, 10), Vec3(10, 0, 0), Vec3(0, 1, 0));
  return mesh;
}

// The wedge's sides face along x, so their picture lies in the z-y plane.
void AddTriangle(MeshData& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 normal) {
  auto base = static_cast<uint32_t>(mesh.vertices.size());
  auto uv = [](Vec3 p) { return Vec2(p.z + 0.5f, p.y + 0.5f); };
  mesh.vertices.push_back({a, normal, uv(a)});
  mesh.vertices.push_back({b, normal, uv(b)});
  mesh.vertices.push_back({c, normal, uv(c)});
  mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
}

// A ramp: the full bottom, the full back face at +z, the slope from the front bottom edge up to
// the back top edge, and two triangular sides.
MeshData Wedge() {
  MeshData mesh;
  const float h = 0.5f;
  AddQuad(mesh, Vec3(-h, -h, -h), Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, -1, 0));
  AddQuad(mesh, Vec3(-h, -h, h), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
  AddQuad(mesh, Vec3(-h, -h, -h), Vec3(1, 0, 0), Vec3(0, 1, 1), glm::normalize(Vec3(0, 1, -1)));
  AddTriangle(mesh, Vec3(-h, -h, -h), Vec3(-h, -h, h), Vec3(-h, h, h), Vec3(-1, 0, 0));
  AddTriangle(mesh, Vec3(h, -h, -h), Vec3(h, -h, h), Vec3(h, h, h), Vec3(1, 0, 0));
  return mesh;
}

MeshData Torus() {
  MeshData mesh;
  const float ring = 0.125f;         // tube radius
  const float center = 0.5f - ring;  // from the middle to the tube's centre line
  auto base = static_cast<uint32_t>(mesh.vertices.size());
  for (int r = 0; r <= kRings; ++r) {
    float tube = 2.0f * kPi * static_cast<float>(r) / kRings;
    for (int s = 0; s <= kSegments; ++s) {
      float angle = 2.0f * kPi * static_cast<float>(s) / kSegments;
      Vec3 around(std::cos(angle), 0.0f, std::sin(angle));
      Vec3 normal = around * std::cos(tube) + Vec3(0, std::sin(tube), 0);
      Vec2 uv(static_cast<float>(s) / kSegments, static_cast<float>(r) / kRings);
      mesh.vertices.push_back({around * center + normal * ring, normal, uv});
    }
  }
  const uint32_t row = kSegments + 1;
  for (int r = 0; r < kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      uint32_t a = base + static_cast<uint32_t>(r) * row + static_cast<uint32_t>(s);
      uint32_t b = a + row;
      mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
  return mesh;
}

MeshData Build(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Box:
      return Box();
    case PrimitiveType::Sphere:
      return Sphere();
    case PrimitiveType::Capsule:
      return Capsule();
    case PrimitiveType::Cylinder:
      return Cylinder();
    case PrimitiveType::Plane:
      return Plane();
    case PrimitiveType::Wedge:
      return Wedge();
    case PrimitiveType::Torus:
      return Torus();
  }
  return Box();
}

// Turns every triangle to run anticlockwise seen from the side its normals face, whichever way
// the shape's builder went round, so the far side of a see-through mesh can be left out.
void FaceOutward(MeshData& mesh) {
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const Vec3& a = mesh.vertices[mesh.indices[i]].position;
    const Vec3& b = mesh.vertices[mesh.indices[i + 1]].position;
    const Vec3& c = mesh.vertices[mesh.indices[i + 2]].position;
    Vec3 normal = mesh.vertices[mesh.indices[i]].normal +
                  mesh.vertices[mesh.indices[i + 1]].normal +
                  mesh.vertices[mesh.indices[i + 2]].normal;
    if (glm::dot(glm::cross(b - a, c - a), normal) < 0.0f) {
      std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    }
  }
}

}  // namespace

MeshData BuildPrimitive(PrimitiveType type) {
  MeshData mesh = Build(type);
  FaceOutward(mesh);
  return mesh;
}

}  // namespace engine
