#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// A perspective view from its object along the object's forward axis into its part of the window.
// Every enabled camera draws, lowest depth first, so a camera with a higher depth draws over the
// ones below it; two cameras with side-by-side viewports split the window.
class Camera : public Component {
 public:
  // What a camera's viewport is cleared to before it draws: its clear colour, or only the depth
  // (it draws over what the cameras before it left), or nothing.
  enum class ClearFlags { SolidColor, Depth, Nothing };

  // The viewport in pixels of a window this size: x, y from the bottom left, width, height.
  struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
  };

  void DescribeFields(Fields& f) override;

  // Engine space is left-handed (x right, y up, z forward); the matrices take it to OpenGL's
  // clip space.
  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;
  // viewportRect in pixels, kept inside the window; empty when nothing of it is inside.
  PixelRect PixelViewport(int windowWidth, int windowHeight) const;

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Vec4 clearColor{0.19f, 0.30f, 0.47f, 1.0f};
  ClearFlags clearFlags = ClearFlags::SolidColor;
  Vec4 viewportRect{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height in window fractions
  float depth = 0.0f;
};

PARTYRUN_JSON_ENUM(Camera::ClearFlags, {{Camera::ClearFlags::SolidColor, "SolidColor"},
                                        {Camera::ClearFlags::Depth, "Depth"},
                                        {Camera::ClearFlags::Nothing, "Nothing"}})

}  // namespace engine
