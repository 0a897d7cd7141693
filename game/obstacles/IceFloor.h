#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {
class Collision;
}

namespace game {

// Slippery ground: a character standing on it (and not limp) runs with its drive divided by
// `weight`, without counter movement, its animation sped up; stepping off gives back the values
// it came with. Every peer applies it; only the owner's values move the character.
class IceFloor : public engine::Component {
 public:
  void OnCollisionStay(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void OnDisable() override;
  void DescribeFields(engine::Fields& f) override { f("weight", weight); }

  float weight = 3.0f;

 private:
  std::vector<engine::ObjectRef> riders_;
};

}  // namespace game
