#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace engine {
class TouchLookPad;
class Transform;
}  // namespace engine

namespace game {

// The third-person orbit rig: this object is the pivot that follows the watched character's
// anchor and turns with mouse drags (or the touch-look pad on a handheld); the main camera is its
// child, pulled in by CameraCollision. Movement input is read in this pivot's yaw. It follows the
// App's round: still from the round's preparation until the countdown begins.
class PlayerCamera : public engine::Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;
  void Update() override;
  void LateUpdate() override;
  void DescribeFields(engine::Fields& f) override {
    f("target", target)("_mouseSensitivity", _mouseSensitivity)("_smoothTime", _smoothTime)(
        "_rotationXMinMax", _rotationXMinMax)("canMove", canMove)("touchpad", touchpad);
  }

  // The pitch after a drag of `drag` degrees from `pitch`, held inside the limits (x min, y max).
  static float ClampPitch(float pitch, float drag, engine::Vec2 limits);
  // The yaw that puts the rig, and so the camera behind it, behind a character turned this way:
  // the character's own heading in 0..360 (the rig looks where the character looks).
  static float InitialYaw(const engine::Transform& character);
  // Follows `anchor` (a character's first child) from behind its character.
  void Follow(engine::GameObject& anchor);

  // Asked when there is no local character to follow: a spectator sets `target` (or not).
  engine::Event<PlayerCamera&> targetWanted;

  engine::ObjectRef target;
  float _mouseSensitivity = 3.0f;
  float _smoothTime = 0.2f;
  engine::Vec2 _rotationXMinMax{-40.0f, 40.0f};
  // Set by a moving carrier while the local player stands on it: the rig then moves after it.
  bool onPlatform = false;
  bool canMove = true;
  float mouseX = 0.0f;
  float mouseY = 0.0f;
  engine::ComponentRef<engine::TouchLookPad> touchpad;

  float rotationX() const { return rotationX_; }
  float rotationY() const { return rotationY_; }

 private:
  void FindTouchpad();
  bool PickTarget();
  void Look(float dt);
  void FollowTarget();

  float rotationY_ = 0.0f;
  float rotationX_ = 0.0f;
  engine::Vec3 currentRotation_{0.0f};
  engine::Vec3 smoothVelocity_{0.0f};
  bool enabledOnce_ = false;
  bool lockedCursor_ = false;  // this rig took the pointer, and gives it back when it goes
  std::vector<std::function<void()>> unsubscribe_;
};

// Critically damped smoothing of each component (SmoothDamp), without a speed limit.
engine::Vec3 SmoothDamp(engine::Vec3 current, engine::Vec3 target, engine::Vec3& velocity,
                        float smoothTime, float dt);

}  // namespace game
