#include "game/player/PlayerCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/TouchLookPad.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerMovement.h"
#include "game/round/Round.h"

namespace game {

engine::Vec3 SmoothDamp(engine::Vec3 current, engine::Vec3 target, engine::Vec3& velocity,
                        float smoothTime, float dt) {
  return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, dt),
          SmoothDamp(current.y, target.y, velocity.y, smoothTime, dt),
          SmoothDamp(current.z, target.z, velocity.z, smoothTime, dt)};
}

float PlayerCamera::ClampPitch(float pitch, float drag, engine::Vec2 limits) {
  return std::clamp(pitch - drag, limits.x, limits.y);
}

float PlayerCamera::InitialYaw(const engine::Transform& character) {
  // The rig's forward is its local +z and the camera sits behind it (negative z), so matching
  // the character's heading puts the camera at its back. Negating the heading would only agree
  // at 0 and 180 degrees.
  engine::Vec3 forward = character.forward();
  float yaw = std::atan2(forward.x, forward.z) * 180.0f / 3.14159265358979f;
  return yaw < 0.0f ? yaw + 360.0f : yaw;
}

template <class... Args, class F>
static std::function<void()> Listen(engine::Event<Args...>& event, F callback) {
  int id = event.AddListener(std::move(callback));
  return [&event, id] { event.RemoveListener(id); };
}

void PlayerCamera::Awake() {
  Round& round = Round::Of(app());
  // Still over the intro flight; the rig takes the player from the countdown on.
  unsubscribe_ = {
      Listen(round.prepared, [this] { canMove = false; }),
      Listen(round.phaseChanged,
             [this](RoundPhase phase) {
               if (phase == RoundPhase::Countdown) canMove = true;
             }),
  };
}

void PlayerCamera::OnDestroy() {
  for (auto& unsubscribe : unsubscribe_) unsubscribe();
  unsubscribe_.clear();
  // The scenes after the course (qualification, podium, menus) need the pointer back.
  auto* input = app().Service<engine::Input>();
  if (lockedCursor_ && input) input->SetCursorLocked(false);
}

void PlayerCamera::OnEnable() {
  if (enabledOnce_) return;
  enabledOnce_ = true;
  auto& input = engine::Input::Of(app());
  if (input.handheld()) return;
  input.SetCursorLocked(true);
  lockedCursor_ = true;
}

void PlayerCamera::FindTouchpad() {
  if (touchpad.Get()) return;
  if (auto* pad = app().FindObjectOfType<engine::TouchLookPad>()) touchpad.Set(&pad->gameObject());
}

void PlayerCamera::Follow(engine::GameObject& anchor) {
  target.Set(&anchor);
  engine::Transform* character = anchor.transform().parent();
  float yaw = InitialYaw(character ? *character : anchor.transform());
  rotationY_ = yaw;
  rotationX_ = 0.0f;
  currentRotation_ = engine::Vec3(0.0f, yaw, 0.0f);
  smoothVelocity_ = engine::Vec3(0.0f);
  transform().SetLocalEulerAngles(currentRotation_);
  transform().SetPosition(anchor.transform().position());
}

bool PlayerCamera::PickTarget() {
  if (PlayerMovement* local = FindLocalCharacter(app()); local && local->IsMine()) {
    engine::Transform& character = local->transform();
    Follow(character.childCount() > 0 ? character.GetChild(0).gameObject() : local->gameObject());
    return true;
  }
  targetWanted.Invoke(*this);
  return target.Get() != nullptr;
}

void PlayerCamera::Update() {
  FindTouchpad();
  if (!canMove) return;
  if (!target.Get()) {
    // The first frame with a target only places the rig.
    PickTarget();
    return;
  }
  Look(app().time().deltaTime());
  if (!onPlatform) FollowTarget();
}

void PlayerCamera::LateUpdate() {
  // A carrier moves the player in its own update: the rig follows after it, in the same frame.
  if (onPlatform && target.Get()) FollowTarget();
}

void PlayerCamera::Look(float dt) {
  auto& input = engine::Input::Of(app());
  float x = 0.0f;
  float y = 0.0f;
  if (input.handheld()) {
    if (auto* pad = touchpad.Get()) {
      x = pad->Horizontal() * _mouseSensitivity;
      y = pad->Vertical() * _mouseSensitivity;
    }
  } else if (input.cursorLocked()) {
    // A free pointer (the in-match menu is open) does not turn the view.
    x = input.GetAxis("Mouse X") * _mouseSensitivity;
    y = input.GetAxis("Mouse Y") * _mouseSensitivity;
  }
  mouseX = x;
  mouseY = -y;
  rotationY_ += x;
  rotationX_ = ClampPitch(rotationX_, y, _rotationXMinMax);
  engine::Vec3 wanted(rotationX_, rotationY_, 0.0f);
  currentRotation_ = input.handheld()
                         ? wanted
                         : SmoothDamp(currentRotation_, wanted, smoothVelocity_, _smoothTime, dt);
  transform().SetLocalEulerAngles(currentRotation_);
}

void PlayerCamera::FollowTarget() {
  transform().SetPosition(target->transform().position());
}

}  // namespace game
