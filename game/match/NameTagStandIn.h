#pragma once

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
  // Seconds of the App's time when the round started for this character.
  double startTime = 0.0;
};

}  // namespace game
