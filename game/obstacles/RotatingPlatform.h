#pragma once

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/obstacles/RiderSet.h"
#include "game/obstacles/RoundMover.h"

namespace engine {
class Collision;
class GameObject;
class Rigidbody;
}  // namespace engine

namespace game {

// A turntable: turns about world up at `rotationSpeed` degrees a second on the round's shared
// clock, takes the characters this peer drives along as its children while they touch it, and
// throws each one that leaves forwards at `rotationSpeed` ÷ 15 metres a second.
class RotatingPlatform : public RoundMover {
 public:
  void Awake() override;
  void FixedUpdate() override;
  void OnDisable() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void DescribeFields(engine::Fields& f) override {
    f("rotationSpeed", rotationSpeed)("jumpForce", jumpForce)(
        "platformRigidbody", platformRigidbody)("useRotate", useRotate);
  }

  engine::Quat RotationAt(double seconds) const;
  // The speed a leaving rider is thrown with.
  float ThrowSpeed() const { return rotationSpeed / 15.0f; }

  float rotationSpeed = 100.0f;
  float jumpForce = 10.0f;
  engine::ComponentRef<engine::Rigidbody> platformRigidbody;
  bool useRotate = true;
  size_t riders() const { return riders_.size(); }

 protected:
  void Step(double seconds) override;
  std::vector<PathPose> PathPoses() const override;

 private:
  bool Rider(engine::GameObject& object) const;
  void Detach(engine::GameObject& rider, bool thrown);

  RiderSet riders_;
};

}  // namespace game
