#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/JsonEnum.h"

namespace game {

// How many players are on the room service, or how many rooms it holds, as the lobby statistics
// last told.
class PlayerOnline : public engine::Component {
 public:
  enum class StatisticType { Players = 0, Rooms = 1 };

  void DescribeFields(engine::Fields& f) override { f("dataType", dataType); }
  void Update() override;

  StatisticType dataType = StatisticType::Players;
};

PARTYRUN_JSON_ENUM(PlayerOnline::StatisticType, {{PlayerOnline::StatisticType::Players, "Players"},
                                                 {PlayerOnline::StatisticType::Rooms, "Rooms"}})

}  // namespace game
