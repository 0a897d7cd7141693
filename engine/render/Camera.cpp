/*
 * Derives the view matrix, the projection matrix and the pixel rectangle a camera draws with from
 * its fields and its object's transform. Values out of range are limited while computing; the
 * fields themselves stay as they were set.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"

namespace engine {

void Camera::DescribeFields(Fields& f) {
  f("fieldOfView", fieldOfView)("nearClipPlane", nearClipPlane)("farClipPlane", farClipPlane)(
      "clearColor", clearColor)("clearFlags", clearFlags)("viewportRect", viewportRect)("depth",
                                                                                        depth);
}

Mat4 Camera::ViewMatrix() const {
  const Transform& t = transform();
  Vec3 eye = t.position();
  return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  float fovy = glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f));
  float nearPlane = std::max(nearClipPlane, 0.001f);
  // The far plane lies at least twice as far as the near one, so the two never meet and the
  // projection does not divide by zero: near 10 and far 5 give a far plane of 20.
  float farPlane = std::max(farClipPlane, nearPlane * 2.0f);
  // NO means depth runs from -1 to 1, as OpenGL expects by default. The occlusion shader in
  // FrameTarget.cpp relies on that range when it turns depth back into distance.
  return glm::perspectiveLH_NO(fovy, std::max(aspect, 0.001f), nearPlane, farPlane);
}

Camera::PixelRect Camera::PixelViewport(int windowWidth, int windowHeight) const {
  // Edges are rounded, not the sizes, so two halves of a window meet without a gap or overlap.
  auto edge = [](float fraction, int size) {
    float clamped = std::clamp(fraction, 0.0f, 1.0f);
    return static_cast<int>(std::lround(clamped * static_cast<float>(size)));
  };
  int left = edge(viewportRect.x, windowWidth);
  // The right edge is rounded from the sum: in a window 801 pixels wide, the left half spans 0 to
  // 401 and the right half 401 to 801.
  int right = edge(viewportRect.x + viewportRect.z, windowWidth);
  int bottom = edge(viewportRect.y, windowHeight);
  int top = edge(viewportRect.y + viewportRect.w, windowHeight);
  if (right <= left || top <= bottom) return {};
  return {left, bottom, right - left, top - bottom};
}

}  // namespace engine
