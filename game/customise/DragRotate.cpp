/*
 * Runs a grab, drag and coast cycle once per frame. Update looks for a new press while nothing is
 * grabbed, and HitsCharacter decides whether that press lands on the character by measuring how
 * near the pointer's ray passes. While the grab lasts, DragFrame sets currentRotationSpeed from
 * the pointer's movement; afterwards CoastFrame shrinks that same value, so the last dragged frame
 * decides how the spin starts.
 */
#include "game/customise/DragRotate.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/InputSource.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Screen.h"

namespace game {

namespace {

constexpr float kStopSpeed = 0.01f;
constexpr int kMouse = engine::kMousePointerId;

// Shortest distance between the ray origin + t·dir (t >= 0) and the segment a..b.
float RaySegmentDistance(engine::Vec3 origin, engine::Vec3 dir, engine::Vec3 a, engine::Vec3 b) {
  // Normalising makes t a real distance along the ray; dir must not have zero length.
  engine::Vec3 u = glm::normalize(dir);
  engine::Vec3 v = b - a;
  engine::Vec3 w = origin - a;
  float vv = glm::dot(v, v);
  float uv = glm::dot(u, v);
  float uw = glm::dot(u, w);
  float vw = glm::dot(v, w);
  float denominator = vv - uv * uv;  // |u| is 1
  // Picks the segment point nearest the unbounded line. A parallel or zero-length segment makes
  // the denominator vanish, so s starts at a and is corrected once t is known.
  float s = denominator > 1e-6f ? std::clamp((vw - uv * uw) / denominator, 0.0f, 1.0f) : 0.0f;
  float t = std::max(0.0f, glm::dot(a + v * s - origin, u));
  // With t fixed, the nearest point of the segment again.
  s = vv > 1e-6f ? std::clamp(glm::dot(origin + u * t - a, v) / vv, 0.0f, 1.0f) : 0.0f;
  return glm::length(origin + u * t - (a + v * s));
}

}  // namespace

void DragRotate::Turn(float degrees) {
  transform().Rotate(engine::Vec3(0.0f, -degrees, 0.0f));
}

void DragRotate::DragFrame(float x) {
  // The speed is replaced, not accumulated, so holding the pointer still before letting go leaves
  // 0 and no spin.
  currentRotationSpeed = x * rotationSpeed;
  Turn(currentRotationSpeed);
}

void DragRotate::CoastFrame() {
  // With a deceleration of 0.95, a last turn of 6 degrees is followed by 5.7, then 5.415, until
  // the speed is 0.01 or less.
  if (std::abs(currentRotationSpeed) <= kStopSpeed) return;
  currentRotationSpeed *= inertiaDeceleration;
  Turn(currentRotationSpeed);
}

bool DragRotate::HitsCharacter(engine::Vec2 screenPoint) const {
  engine::GameObject* cameraObject = app().FindWithTag("MainCamera");
  auto* camera = cameraObject ? cameraObject->GetComponent<engine::Camera>() : nullptr;
  if (!camera) return false;
  engine::Vec2 size = engine::Screen::Of(app()).size();
  if (size.x <= 0.0f || size.y <= 0.0f) return false;
  // Screen y grows downwards, normalised device y upwards.
  float ndcX = 2.0f * screenPoint.x / size.x - 1.0f;
  float ndcY = 1.0f - 2.0f * screenPoint.y / size.y;
  engine::Mat4 inverse =
      glm::inverse(camera->ProjectionMatrix(size.x / size.y) * camera->ViewMatrix());
  // Unprojecting one point on the near plane and one on the far plane gives the ray; each needs
  // its own divide by w.
  glm::vec4 nearPoint = inverse * glm::vec4(ndcX, ndcY, -1.0f, 1.0f);
  glm::vec4 farPoint = inverse * glm::vec4(ndcX, ndcY, 1.0f, 1.0f);
  engine::Vec3 origin = engine::Vec3(nearPoint) / nearPoint.w;
  engine::Vec3 direction = engine::Vec3(farPoint) / farPoint.w - origin;
  engine::Vec3 centre = transform().position();
  // Height 2.2 and radius 0.6 give a half-length of 0.5, the round ends adding the rest. A height
  // below twice the radius leaves a sphere.
  engine::Vec3 half(0.0f, std::max(0.0f, pickHeight * 0.5f - pickRadius), 0.0f);
  return RaySegmentDistance(origin, direction, centre - half, centre + half) <= pickRadius;
}

void DragRotate::Update() {
  auto& input = engine::Input::Of(app());
  auto& events = engine::EventSystem::Of(app());
  if (!grabbedBy_) {
    std::optional<int> pressed;
    engine::Vec2 at{0.0f};
    if (input.GetMouseButtonDown(0)) {
      pressed = kMouse;
      at = input.mousePosition();
    }
    for (const auto& touch : input.touches()) {
      if (pressed || touch.phase != engine::Touch::Phase::Began) continue;
      pressed = touch.fingerId;
      at = touch.position;
    }
    if (pressed && !events.IsPointerOverUi(*pressed) && HitsCharacter(at)) {
      // The press itself does not turn: the pointer's jump to where it pressed is no drag.
      grabbedBy_ = pressed;
      isDragging = true;
      currentRotationSpeed = 0.0f;
      return;
    }
  }
  if (grabbedBy_) {
    float x = 0.0f;
    // Stays false when the grabbing finger is no longer listed, which also ends the grab.
    bool held = false;
    if (*grabbedBy_ == kMouse) {
      held = input.GetMouseButton(0);
      x = input.GetAxis("Mouse X");
    } else {
      for (const auto& touch : input.touches()) {
        if (touch.fingerId != *grabbedBy_) continue;
        held = touch.phase != engine::Touch::Phase::Ended &&
               touch.phase != engine::Touch::Phase::Canceled;
        x = touch.deltaPosition.x * input.mouseSensitivity;
      }
    }
    if (held) {
      DragFrame(x);
      return;
    }
    // Falls through to CoastFrame, so the spin continues in the release frame itself.
    grabbedBy_.reset();
    isDragging = false;
  }
  CoastFrame();
}

}  // namespace game
