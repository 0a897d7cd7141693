#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// A trigger volume along the course: a character of this peer that enters it comes back here
// after a fall. A bot returns to `checkPointPos` (this object when left empty); the local
// player's character returns to this object's own position.
class CheckPoint : public engine::Component {
 public:
  void Start() override;
  void OnTriggerEnter(engine::Collider& other) override;
  void DescribeFields(engine::Fields& f) override { f("checkPointPos", checkPointPos); }

  engine::ObjectRef checkPointPos;
};

}  // namespace game
