#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace engine {

// A perspective view from its object along the object's forward axis. The enabled camera with
// the highest depth draws the scene; it first clears to clearColor.
class Camera : public Component {
 public:
  void DescribeFields(Fields& f) override;

  // Engine space is left-handed (x right, y up, z forward); the matrices take it to OpenGL's
  // clip space.
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Vec4 clearColor{0.19f, 0.30f, 0.47f, 1.0f};
  float depth = 0.0f;
};

}  // namespace engine
