#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// The demo course's chase camera: the rig it sits on (the main camera's parent, which is also
// the frame movement input is read in) trails the local player's character with a fixed heading,
// so forward on the keys or the stick always runs away from the camera. A match uses the real
// orbit camera instead.
class DemoFollowCamera : public engine::Component {
 public:
  void LateUpdate() override;
  void DescribeFields(engine::Fields& f) override {
    f("target", target)("followSharpness", followSharpness);
  }

  // What the rig follows; empty: the local player's character, once there is one.
  engine::ObjectRef target;
  // How quickly the rig closes the gap, per second (the gap shrinks by 1 - e^(-sharpness * dt)
  // each frame); 0 or less snaps.
  float followSharpness = 8.0f;

 private:
  bool placed_ = false;
};

}  // namespace game
