/*
 * A spring made of plain forces on the two bodies, with no Bullet constraint.
 */
#include "engine/physics/SpringJoint.h"

#include "engine/core/Fields.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

void SpringJoint::DescribeFields(Fields& f) {
  Joint::DescribeFields(f);
  f("spring", spring)("damper", damper)("minDistance", minDistance)("maxDistance", maxDistance);
}

void SpringJoint::ApplyForces(Rigidbody& own, Rigidbody* connected, Vec3 worldAnchor,
                              Vec3 worldConnectedAnchor) {
  Vec3 delta = worldConnectedAnchor - worldAnchor;
  float distance = glm::length(delta);
  currentDistance_ = distance;
  // Swapped limits are put in order.
  float low = std::min(minDistance, maxDistance);
  float high = std::max(minDistance, maxDistance);
  float stretch = 0.0f;
  // Stretch is signed. With limits 1 and 3 and spring 10, distance 5 gives 2 and a pull of 20
  // before damping; distance 0.5 gives -0.5 and a push of 5. Inside the range neither spring nor
  // damper acts.
  if (distance > high) {
    stretch = distance - high;
  } else if (distance < low) {
    stretch = distance - low;
  }
  if (stretch == 0.0f || distance < 1e-6f) return;
  Vec3 direction = delta / distance;
  Vec3 relative = (connected ? connected->GetPointVelocity(worldConnectedAnchor) : Vec3(0.0f)) -
                  own.GetPointVelocity(worldAnchor);
  // The dot product is positive while the anchors separate, so damping then adds to the pull.
  float magnitude = spring * stretch + damper * glm::dot(relative, direction);
  Vec3 force = direction * magnitude;
  if (!IsFinite(force)) return;
  own.AddForceAtPosition(force, worldAnchor);
  if (connected) connected->AddForceAtPosition(-force, worldConnectedAnchor);
}

}  // namespace engine
