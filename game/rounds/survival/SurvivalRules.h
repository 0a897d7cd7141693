#pragma once

#include "game/round/RoundRules.h"

namespace game {

// Stay on the course: the quota is the number eliminated (crossing into the zone eliminates),
// and when it is reached, or the timer runs out, everyone left qualifies.
class SurvivalRules : public RoundRules {
 public:
  GameModeType kind() const override { return GameModeType::Survival; }
  int Quota(int names, int maxPlayerWin) const override;
  Crossing crossing() const override { return Crossing::Eliminates; }
};

}  // namespace game
