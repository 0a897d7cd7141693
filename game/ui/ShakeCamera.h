#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"

namespace game {

// Shakes a camera (or any object) about the local position it had when enabled, for a while that
// runs out at decreaseFactor seconds per second; afterwards it stands exactly where it was.
class ShakeCamera : public engine::Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void DescribeFields(engine::Fields& f) override {
    f("camTransform", camTransform)("shakeDuration", shakeDuration)("shakeAmount", shakeAmount)(
        "decreaseFactor", decreaseFactor)("isShaking", isShaking);
  }

  void DoShake(float duration, float magnitude);
  void DoShake() { isShaking = true; }

  engine::ObjectRef camTransform;
  float shakeDuration = 0.5f;
  float shakeAmount = 0.7f;
  float decreaseFactor = 1.0f;
  bool isShaking = false;

 private:
  engine::Transform* Target() const;

  engine::Vec3 originalPos_{0.0f};
  // The shake is only seen: its draws never move the simulation's.
  engine::Random random_{0x5a4e};
};

}  // namespace game
