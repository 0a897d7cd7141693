/*
 * Carries riders by comparing the object's pose with the one stored on the previous call. The
 * collision callbacks fill and empty the rider set and pass each change on to the camera and the
 * rider's RiderState, while FixedUpdate applies the pose difference to whoever is in the set.
 * Awake stores the first pose, since otherwise the first step would measure from the field
 * defaults.
 */
#include "game/obstacles/CarryRigidBodies.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/obstacles/RiderRules.h"
#include "game/obstacles/RiderState.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerMovement.h"

namespace game {
namespace {

// Reads the heading off where the turn sends forward: if it lands on +x, atan2(1, 0) gives 90
// degrees about up. When forward ends almost vertical there is no heading to read, so the result
// is no turn.
engine::Quat HeadingTurn(engine::Quat turn) {
  engine::Vec3 f = turn * engine::kForward;
  if (f.x * f.x + f.z * f.z < 1e-6f) return engine::QuatIdentity();
  return engine::AngleAxis(glm::degrees(std::atan2(f.x, f.z)), engine::kUp);
}

}  // namespace

void CarryRigidBodies::Awake() {
  Remember();
}

void CarryRigidBodies::Remember() {
  lastPosition = transform().position();
  lastRotation = transform().rotation();
}

// Once a step, before the next physics step: the carrier's move of the step before is handed on
// whole, so riders keep up at any frame rate.
void CarryRigidBodies::FixedUpdate() {
  CarryAll();
}

void CarryRigidBodies::CarryAll() {
  engine::Vec3 position = transform().position();
  engine::Quat rotation = transform().rotation();
  engine::Quat turn = glm::normalize(rotation * glm::inverse(lastRotation));
  bool moved = position != lastPosition || turn != engine::QuatIdentity();
  if (moved) {
    // A character stays upright: it turns with the carrier's heading only.
    engine::Quat yaw = HeadingTurn(turn);
    for (engine::GameObject* rider : rigidBodies.Alive()) {
      engine::Transform& t = rider->transform();
      // Around the carrier's last position, then along with it.
      engine::Vec3 next = position + turn * (t.position() - lastPosition);
      t.SetPositionAndRotation(next, glm::normalize(yaw * t.rotation()));
    }
  }
  // Stored even when nobody rides, so a newcomer is not given moves made before it stepped on.
  Remember();
}

void CarryRigidBodies::SetOnPlatform(bool on) {
  if (auto* camera = app().FindObjectOfType<PlayerCamera>()) camera->onPlatform = on;
}

void CarryRigidBodies::OnCollisionEnter(const engine::Collision& collision) {
  engine::GameObject& rider = RiderRoot(collision.gameObject());
  if (!rider.CompareTag("Player") || !OwnedHere(rider)) return;
  if (!rider.GetComponent<engine::Rigidbody>()) return;
  // A further collider of a rider already in the set stops here, so the camera and RiderState hear
  // of it once.
  if (!rigidBodies.Enter(rider)) return;
  auto* movement = rider.GetComponent<PlayerMovement>();
  if (movement && !movement->isBot) SetOnPlatform(true);
  if (movement) RiderState::Of(*movement).EnterCarrier(*this);
}

void CarryRigidBodies::OnCollisionExit(const engine::Collision& collision) {
  engine::GameObject& rider = RiderRoot(collision.gameObject());
  if (rigidBodies.Exit(rider)) Release(rider);
}

void CarryRigidBodies::Release(engine::GameObject& rider) {
  auto* movement = rider.GetComponent<PlayerMovement>();
  if (!movement) return;
  if (!movement->isBot) SetOnPlatform(false);
  if (auto* state = movement->GetComponent<RiderState>()) state->LeaveCarrier(*this);
}

void CarryRigidBodies::OnDisable() {
  // Riders are released before the set is cleared, because the loop reads them from it.
  for (engine::GameObject* rider : rigidBodies.Alive()) Release(*rider);
  rigidBodies.Clear();
}

}  // namespace game
