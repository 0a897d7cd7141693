/*
 * Turns a platform about world up from the clock and carries the characters that touch it as its
 * children. The first contact of a rider parents it, and the end of its last contact unparents it
 * and throws it forwards. RiderSet counts the contacts in between, so a limb lifting off does not
 * release a character whose other colliders still touch. Disabling releases the riders without a
 * throw.
 */
#include "game/obstacles/RotatingPlatform.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/obstacles/RiderRules.h"

namespace game {

void RotatingPlatform::Awake() {
  RoundMover::Awake();
  // Has to follow the base Awake, which sets body_ to the object's own body; a body named in the
  // field replaces it and is made kinematic as well.
  if (engine::Rigidbody* own = platformRigidbody.Get()) body_ = own;
  if (body_ && !body_->isKinematic()) body_->SetIsKinematic(true);
}

void RotatingPlatform::FixedUpdate() {
  // Stops the turning but not the clock: switched on again, the platform takes the angle the clock
  // has reached by then.
  if (!useRotate) return;
  RoundMover::FixedUpdate();
}

engine::Quat RotatingPlatform::RotationAt(double seconds) const {
  double degrees = std::fmod(static_cast<double>(rotationSpeed) * seconds, 360.0);
  // About world up, whatever the placed rotation.
  return engine::AngleAxis(static_cast<float>(degrees), engine::kUp) * placedRotation();
}

// One turn a step, through the body alone: turning the object as well would turn it twice.
void RotatingPlatform::Step(double seconds) {
  TurnTo(RotationAt(seconds));
  // The body takes radians: 100 degrees a second is about 1.75.
  if (body_) body_->SetAngularVelocity(engine::kUp * glm::radians(rotationSpeed));
}

// A long turntable sweeps a disc: every 5° of its turn.
std::vector<RoundMover::PathPose> RotatingPlatform::PathPoses() const {
  std::vector<PathPose> poses;
  for (int degrees = 0; degrees < 360; degrees += 5) {
    poses.push_back({placedPosition(), engine::AngleAxis(static_cast<float>(degrees), engine::kUp) *
                                           placedRotation()});
  }
  return poses;
}

bool RotatingPlatform::Rider(engine::GameObject& object) const {
  return object.CompareTag("Player") && object.GetComponent<engine::Rigidbody>() &&
         OwnedHere(object);
}

void RotatingPlatform::OnCollisionEnter(const engine::Collision& collision) {
  engine::GameObject& object = RiderRoot(collision.gameObject());
  // Rider is asked first, so an object that may not ride is not counted. OnCollisionExit does not
  // ask again, which lets a rider leave even if this peer no longer owns it.
  if (!Rider(object) || !riders_.Enter(object)) return;
  if (object.transform().parent() != &transform()) object.transform().SetParent(&transform(), true);
}

void RotatingPlatform::OnCollisionExit(const engine::Collision& collision) {
  engine::GameObject& object = RiderRoot(collision.gameObject());
  if (riders_.Exit(object)) Detach(object, true);
}

void RotatingPlatform::Detach(engine::GameObject& rider, bool thrown) {
  if (rider.transform().parent() == &transform()) rider.transform().SetParent(nullptr, true);
  if (!thrown) return;
  // Overwrites the field at each throw, so the rotation speed decides the push: 100 ÷ 15 is about
  // 6.7 metres a second, whatever the rider's mass.
  jumpForce = ThrowSpeed();
  if (auto* body = rider.GetComponent<engine::Rigidbody>()) {
    body->AddForce(rider.transform().forward() * jumpForce, engine::ForceMode::VelocityChange);
  }
}

void RotatingPlatform::OnDisable() {
  RoundMover::OnDisable();
  for (engine::GameObject* rider : riders_.Alive()) Detach(*rider, false);
  riders_.Clear();
}

}  // namespace game
