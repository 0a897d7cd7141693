#pragma once

#include "engine/core/Component.h"
#include "game/obstacles/RiderSet.h"

namespace engine {
class Collision;
}

namespace game {

// Takes the characters this peer drives along as its children while they touch it, and lets each
// go, the same object it took, when the contact ends.
class ParentOnCollision : public engine::Component {
 public:
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void OnDisable() override;

  size_t riders() const { return parented_.size(); }

 private:
  RiderSet parented_;
};

}  // namespace game
