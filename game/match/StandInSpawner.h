#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace game {

// Stands in for spawning until it lands: each peer places its own player's walker and the
// master client one walker per bot, side by side at the start line, each heading straight for
// the finish. Speeds are a fixed spread over the match list, so arrivals come one at a time in
// a known order.
class StandInSpawner : public engine::Component {
 public:
  void Start() override;
  void DescribeFields(engine::Fields& f) override {
    f("characterTemplate", characterTemplate)("finish", finish)("spacing", spacing)(
        "baseSpeed", baseSpeed)("speedStep", speedStep);
  }

  // The walking speed of the name at position index of an n-name match list.
  float SpeedFor(size_t index, size_t names) const;

  std::string characterTemplate = "TestWalker";
  engine::ObjectRef finish;
  float spacing = 2.0f;
  float baseSpeed = 4.0f;
  float speedStep = 0.25f;
};

}  // namespace game
