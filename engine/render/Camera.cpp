#include "engine/render/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Transform.h"

namespace engine {

void Camera::DescribeFields(Fields& f) {
  f("fieldOfView", fieldOfView)("nearClipPlane", nearClipPlane)("farClipPlane", farClipPlane)(
      "clearColor", clearColor)("depth", depth);
}

Mat4 Camera::ViewMatrix() const {
  const Transform& t = transform();
  Vec3 eye = t.position();
  return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  float fovy = glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f));
  float nearPlane = std::max(nearClipPlane, 0.001f);
  float farPlane = std::max(farClipPlane, nearPlane * 2.0f);
  return glm::perspectiveLH_NO(fovy, std::max(aspect, 0.001f), nearPlane, farPlane);
}

}  // namespace engine
