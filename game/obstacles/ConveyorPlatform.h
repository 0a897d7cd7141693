#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Collision;
}

namespace game {

// A moving belt: every body this peer simulates that touches it is carried along the belt's
// forward at `conveyorSpeed` (or pushed, with `useForce`), and a character on it is held down
// with `kGravityMultiplier` times its extra gravity until it steps off.
class ConveyorPlatform : public engine::Component {
 public:
  static constexpr float kGravityMultiplier = 50.0f;
  static constexpr float kDownForce = 20.0f;

  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void OnDisable() override;
  void DescribeFields(engine::Fields& f) override {
    f("conveyorSpeed", conveyorSpeed)("forceMagnitude", forceMagnitude)("useForce", useForce);
  }

  float conveyorSpeed = 5.0f;
  float forceMagnitude = 10.0f;
  bool useForce = false;

 private:
  std::vector<engine::ObjectRef> riders_;
};

}  // namespace game
