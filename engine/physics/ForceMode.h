#pragma once

namespace engine {

// How a force or torque acts on a body.
enum class ForceMode {
  Force,           // over the coming step; mass counts
  Impulse,         // at once, divided by mass
  VelocityChange,  // at once; mass ignored
};

// Per-axis freeze flags of a Rigidbody, combined with |. Position freezes are along world axes.
enum RigidbodyConstraints : int {
  kFreezeNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

}  // namespace engine
