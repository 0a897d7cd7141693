#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// Stands in for the character's name tag until the character itself lands: it carries the
// nickname that identifies the character and the time its round started. The nickname comes
// with the character's instantiation data, so every peer knows it as soon as the copy exists.
class NameTagStandIn : public engine::Component {
 public:
  void Awake() override;
  void DescribeFields(engine::Fields& f) override { f("text", text); }

  std::string text;
  // The App's fixed-step tick when the round started for this character: time stamps count from
  // here in simulated time, so no device clock decides who finished first.
  int64_t startTime = 0;
};

}  // namespace game
