/*
 * Keeps the camera on its line from the parent pivot, at a distance that scenery may shorten. The
 * first enable measures the rest distance; each Update then casts along that line, turns the hit
 * into a wanted distance and eases the local position towards it.
 */
#include "game/player/CameraCollision.h"

#include <algorithm>

#include <glm/glm.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"

namespace game {

namespace {

// A zero offset has no direction to normalise, so it falls back to straight behind the pivot.
engine::Vec3 Direction(engine::Vec3 offset) {
  float length = glm::length(offset);
  return length > 0.0f ? offset / length : engine::Vec3(0.0f, 0.0f, -1.0f);
}

}  // namespace

float CameraCollision::WantedDistance(float hitDistance, float minDistance, float maxDistance) {
  if (hitDistance < 0.0f) return maxDistance;
  // A wall at 2.0 gives 1.8; one at 0.5 gives 0.45, raised to a minDistance of 1.0. The inner max
  // keeps the bounds in order, which std::clamp requires.
  return std::clamp(hitDistance * 0.9f, minDistance, std::max(minDistance, maxDistance));
}

void CameraCollision::OnEnable() {
  // Measured once: Update moves this same position, so measuring again could take a pulled-in
  // distance for the rest distance.
  if (measured_) return;
  measured_ = true;
  // The authored offset is the distance the camera keeps when nothing is in the way.
  engine::Vec3 offset = transform().localPosition();
  dollyDir = Direction(offset);
  distance = maxDistance = glm::length(offset);
}

void CameraCollision::Update() {
  dollyDir = Direction(transform().localPosition());
  engine::Transform* pivot = transform().parent();
  if (!pivot) return;
  engine::Vec3 from = pivot->position();
  // Cast to the full distance, not to the camera's present place, or a pulled-in camera would see
  // a clear way and swing back out.
  engine::Vec3 wanted = pivot->TransformPoint(dollyDir * maxDistance);
  float hitDistance = -1.0f;
  engine::RaycastHit hit;
  auto* physics = app().Service<engine::Physics>();
  if (physics &&
      physics->Linecast(from, wanted, &hit, collisionLayers, engine::QueryTriggers::Ignore)) {
    hitDistance = hit.distance;
  }
  distance = WantedDistance(hitDistance, minDistance, maxDistance);
  // Capped at 1 so a long frame lands on the goal instead of passing it.
  float blend = std::min(app().time().deltaTime() * smooth, 1.0f);
  engine::Vec3 at = transform().localPosition();
  transform().SetLocalPosition(at + (dollyDir * distance - at) * blend);
}

}  // namespace game
