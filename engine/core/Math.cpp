/*
 * Converts between rotations in degrees and glm quaternions, and builds transform matrices. Euler
 * and EulerAngles are two halves of one convention: the second reads back the matrix entries that
 * the first one's multiplication order produces, so they must change together. The functions share
 * no state.
 */
#include "engine/core/Math.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

// fmod keeps the sign, so -90 becomes 270. A tiny negative such as -1e-9 rounds to exactly 360
// once 360 is added, and the last test turns that into 0.
float Wrap360(float degrees) {
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0.0f) wrapped += 360.0f;
  if (wrapped >= 360.0f) wrapped -= 360.0f;
  return wrapped;
}
}  // namespace

Quat AngleAxis(float degrees, Vec3 axis) {
  return glm::angleAxis(degrees * kDegToRad, glm::normalize(axis));
}

Quat Euler(Vec3 degrees) {
  Quat qx = glm::angleAxis(degrees.x * kDegToRad, kRight);
  Quat qy = glm::angleAxis(degrees.y * kDegToRad, kUp);
  Quat qz = glm::angleAxis(degrees.z * kDegToRad, kForward);
  return qy * qx * qz;
}

Vec3 EulerAngles(Quat rotation) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
  // glm is column-major: m[col][row]. For R = Ry Rx Rz, row 1 col 2 is -sin(x).
  float sinX = glm::clamp(-m[2][1], -1.0f, 1.0f);
  // asin yields only -90 to 90, so Euler(100, 0, 0) reads back as about (80, 180, 180), which is
  // the same rotation.
  float x = std::asin(sinX);
  float y;
  float z;
  if (std::abs(sinX) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: Y and Z turn about the same axis; put it all in Y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return Vec3(Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg));
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  if (glm::length(forward) < 1e-6f) return QuatIdentity();
  Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  // With the default up, looking straight up or down leaves no right vector, so X stands in for
  // up.
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
  r = glm::normalize(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

float Angle(Quat a, Quat b) {
  // q and -q are the same rotation, hence abs; rounding above 1 would make acos return NaN.
  float d = std::abs(glm::dot(glm::normalize(a), glm::normalize(b)));
  d = glm::min(d, 1.0f);
  return 2.0f * std::acos(d) * kRadToDeg;
}

Mat4 TRS(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 m = glm::mat4_cast(rotation);
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(position, 1.0f);
  return m;
}

bool IsFinite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(Quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace engine
