#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// On an obstacle: knocks down the characters it hits. With `useMinimumValue` the obstacle must
// itself move faster than kMinimumSpeed, so one resting against a player leaves them standing.
// Each peer knocks down only the characters it owns.
class RagdollActiver : public engine::Component {
 public:
  static constexpr float kMinimumSpeed = 5.0f;

  void OnCollisionEnter(const engine::Collision& collision) override;
  void DescribeFields(engine::Fields& f) override { f("useMinimumValue", useMinimumValue); }

  bool useMinimumValue = true;
};

}  // namespace game
