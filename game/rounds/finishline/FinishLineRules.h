#pragma once

#include "game/round/RoundRules.h"

namespace game {

// Race to the finish: the first `quota` across qualify and leave the course, and each is told
// its place.
class FinishLineRules : public RoundRules {
 public:
  GameModeType kind() const override { return GameModeType::FinishLine; }
  int Quota(int names, int maxPlayerWin) const override;
  bool HidesQualifier() const override { return true; }
  int ResultPlace(int place) const override { return place; }
};

}  // namespace game
