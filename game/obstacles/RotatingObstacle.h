#pragma once

#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/obstacles/RoundMover.h"

namespace engine {
class Collision;
class GameObject;
}  // namespace engine

namespace game {

// Turns about one of its own axes (the first chosen of y, x, z) at `rotationSpeed` degrees a
// second, on the round's shared clock (offline, from its start). With `useParenting` the
// characters this peer drives that stand on it become its children while grounded, so they turn
// with it.
class RotatingObstacle : public RoundMover {
 public:
  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void OnDisable() override;
  void DescribeFields(engine::Fields& f) override {
    f("rotationSpeed", rotationSpeed)("x", x)("y", y)("z", z)("useRigidbody", useRigidbody)(
        "useParenting", useParenting);
  }

  // The axis it turns about, in its own frame; none (zero) when no flag is set.
  engine::Vec3 Axis() const;
  // Its rotation at `seconds` on the clock.
  engine::Quat RotationAt(double seconds) const;

  float rotationSpeed = 100.0f;
  bool x = false;
  bool y = true;
  bool z = false;
  bool useRigidbody = true;
  bool useParenting = false;
  // The turn of the last step.
  engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

 protected:
  void Step(double seconds) override;
  bool RunsOffline() const override { return true; }

 private:
  void Attach(engine::GameObject& rider);
  void Detach(engine::GameObject& rider);

  std::vector<engine::ObjectRef> parented_;
};

}  // namespace game
