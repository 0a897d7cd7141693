/*
 * Turns a piece to the angle its clock gives and, if asked, carries grounded characters as
 * children of its transform. The pose is computed afresh from the clock at each step and not added
 * up, so a late or skipped step leaves no lasting error. Contacts drive the carrying: a lasting
 * contact attaches or detaches by the character's grounded state, and an ended contact or
 * disabling lets go. The list of attached riders is what the last two work from.
 */
#include "game/obstacles/RotatingObstacle.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "game/obstacles/RiderRules.h"
#include "game/player/PlayerMovement.h"

namespace game {

engine::Vec3 RotatingObstacle::Axis() const {
  if (y) return engine::kUp;
  if (x) return engine::kRight;
  if (z) return engine::kForward;
  return engine::Vec3(0.0f);
}

// The turn is multiplied on the right of the placed rotation, which makes the axis the piece's
// own. At 100 degrees a second, 5 seconds give 500 degrees, reduced to 140.
engine::Quat RotatingObstacle::RotationAt(double seconds) const {
  engine::Vec3 axis = Axis();
  if (axis == engine::Vec3(0.0f)) return placedRotation();
  // Whole turns dropped in double precision, so the angle stays exact over a long round.
  double degrees = std::fmod(static_cast<double>(rotationSpeed) * seconds, 360.0);
  return placedRotation() * engine::AngleAxis(static_cast<float>(degrees), axis);
}

void RotatingObstacle::Step(double seconds) {
  engine::Vec3 axis = Axis();
  if (axis == engine::Vec3(0.0f)) return;
  rotation =
      engine::AngleAxis(rotationSpeed * static_cast<float>(engine::Time::kFixedDeltaTime), axis);
  engine::Quat next = RotationAt(seconds);
  if (useRigidbody) {
    TurnTo(next);
  } else {
    transform().SetRotation(next);
  }
}

// Runs again for as long as the contact lasts, so both the parent and the list are checked first;
// a rider is listed once.
void RotatingObstacle::Attach(engine::GameObject& rider) {
  if (rider.transform().parent() != &transform()) rider.transform().SetParent(&transform(), true);
  for (const engine::ObjectRef& known : parented_) {
    if (known.Get() == &rider) return;
  }
  parented_.emplace_back(&rider);
}

// Also drops list entries whose object is gone. The parent is cleared just if it is still this
// piece, so a rider that something else has since taken stays there.
void RotatingObstacle::Detach(engine::GameObject& rider) {
  std::erase_if(parented_, [&](const engine::ObjectRef& known) {
    return !known.Get() || known.Get() == &rider;
  });
  if (rider.transform().parent() == &transform()) rider.transform().SetParent(nullptr, true);
}

void RotatingObstacle::OnCollisionStay(const engine::Collision& collision) {
  if (!useParenting) return;
  engine::GameObject& touched = collision.gameObject();
  engine::GameObject& root = RiderRoot(touched);
  // Another peer's character is placed by its stream, never re-parented here.
  if (!OwnedHere(root)) return;
  if (root.CompareTag("Player")) {
    auto* movement = root.GetComponent<PlayerMovement>();
    if (movement && movement->grounded) {
      Attach(root);
    } else {
      Detach(root);
    }
    return;
  }
  // Reached when the root is not tagged but the touching object is. One without a PlayerMovement
  // has no grounded state to ask for and is attached on contact.
  if (!touched.CompareTag("Player")) return;
  auto* movement = touched.GetComponent<PlayerMovement>();
  if (!movement || movement->grounded) {
    Attach(touched);
  } else {
    Detach(touched);
  }
}

void RotatingObstacle::OnCollisionExit(const engine::Collision& collision) {
  engine::GameObject& touched = collision.gameObject();
  // The object that was parented is the one let go: a limb's contact ending frees its character.
  for (engine::GameObject* candidate : {&RiderRoot(touched), &touched}) {
    for (const engine::ObjectRef& known : parented_) {
      if (known.Get() == candidate) {
        Detach(*candidate);
        return;
      }
    }
  }
}

void RotatingObstacle::OnDisable() {
  RoundMover::OnDisable();
  // A copy, because Detach erases from parented_ while this loop runs.
  auto riders = parented_;
  for (const engine::ObjectRef& rider : riders) {
    if (engine::GameObject* object = rider.Get()) Detach(*object);
  }
}

}  // namespace game
