#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Collider;
class Collision;
class GameObject;
}  // namespace engine

namespace game {

// A knock-down slide: a character this peer drives that touches it (or enters its volume) goes
// limp, and with `useForce` its ragdoll is flung along the surface's forward.
class SlideSurface : public engine::Component {
 public:
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnTriggerEnter(engine::Collider& other) override;
  void DescribeFields(engine::Fields& f) override { f("useForce", useForce)("force", force); }

  bool useForce = false;
  float force = 2000.0f;

 private:
  void KnockDown(engine::GameObject& touched);
};

}  // namespace game
