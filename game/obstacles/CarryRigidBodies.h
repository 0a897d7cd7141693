#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/obstacles/RiderSet.h"

namespace engine {
class Collision;
}

namespace game {

// A carrier for the characters this peer drives that stand on a moving or turning object (which
// moves itself, or is moved by another piece): each step they follow the object's move, the
// world delta of its position and the delta of its rotation about it, so a turn through 0/360
// degrees is a small turn like any other. While carried, the local player's camera follows the
// platform and the character's capsule has the plain contact material; both come back on leaving.
class CarryRigidBodies : public engine::Component {
 public:
  void Awake() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void OnDisable() override;

  // Moves every carried body by the object's change since the last call.
  void CarryAll();

  // What is carried (bodies' objects).
  RiderSet rigidBodies;
  engine::Vec3 lastPosition{0.0f};
  engine::Quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};

 private:
  void Remember();
  void SetOnPlatform(bool on);
  void Release(engine::GameObject& rider);
};

}  // namespace game
