#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// The built-in shapes every scene can use without art files. Sizes follow the usual unit
// conventions: a 1 m box and sphere (diameter), a capsule and cylinder 2 m high and 1 m across,
// a 10 m square plane facing up, a 1 m wedge (a ramp rising towards +z), a torus 1 m across
// with a 0.25 m thick ring lying flat.
enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Plane, Wedge, Torus };
inline constexpr int kPrimitiveTypes = 7;

PARTYRUN_JSON_ENUM(PrimitiveType, {{PrimitiveType::Box, "Box"},
                                   {PrimitiveType::Sphere, "Sphere"},
                                   {PrimitiveType::Capsule, "Capsule"},
                                   {PrimitiveType::Cylinder, "Cylinder"},
                                   {PrimitiveType::Plane, "Plane"},
                                   {PrimitiveType::Wedge, "Wedge"},
                                   {PrimitiveType::Torus, "Torus"}})

// uv: texture coordinates, 0 to 1 across each flat face, around and along the round shapes.
struct MeshVertex {
  Vec3 position{0.0f};
  Vec3 normal{0.0f, 1.0f, 0.0f};
  Vec2 uv{0.0f};
};

// Triangles as index triples into vertices.
struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

MeshData BuildPrimitive(PrimitiveType type);

}  // namespace engine
