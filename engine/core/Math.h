#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Euler angles in degrees, applied about Z, then X, then Y (the convention scene files and game
// code use for rotations).
Quat Euler(Vec3 degrees);
inline Quat Euler(float x, float y, float z) {
  return Euler(Vec3(x, y, z));
}
// Degrees, each in [0, 360).
Vec3 EulerAngles(Quat rotation);

inline Quat QuatIdentity() {
  return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}
Quat AngleAxis(float degrees, Vec3 axis);
Quat LookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0));
float Angle(Quat a, Quat b);  // degrees between two rotations

// A 3x3 rotation and scale around a translation, as transforms compose them.
Mat4 TRS(Vec3 position, Quat rotation, Vec3 scale);

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};

bool IsFinite(Vec3 v);
bool IsFinite(Quat q);

}  // namespace engine
