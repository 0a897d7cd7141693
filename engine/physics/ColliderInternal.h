#pragma once

// The Bullet side of a collider. Only the engine/physics sources include it; users see
// Collider.h and the concrete colliders' headers.

#include <memory>
#include <utility>

#include <btBulletCollisionCommon.h>

#include "engine/physics/Collider.h"

namespace engine {

// A shape as a collider kind builds it, with the data the shape reads (a triangle shape reads
// its mesh, so the mesh lives exactly as long as the shape).
struct ColliderShape {
  ColliderShape() = default;
  explicit ColliderShape(std::unique_ptr<btCollisionShape> shape,
                         std::unique_ptr<btStridingMeshInterface> mesh = nullptr)
      : mesh(std::move(mesh)), shape(std::move(shape)) {}

  std::unique_ptr<btStridingMeshInterface> mesh;  // declared first: goes after the shape
  std::unique_ptr<btCollisionShape> shape;
};

struct ColliderBullet {
  // The shape before the data it reads.
  void DropShape() {
    built.shape.reset();
    built.mesh.reset();
  }

  ColliderShape built;
  std::unique_ptr<btCollisionObject> object;  // own collision object: static colliders, triggers
};

}  // namespace engine
