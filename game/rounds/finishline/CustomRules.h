#pragma once

#include "game/rounds/finishline/FinishLineRules.h"

namespace game {

// A special round scored as a race (the same quota and crossing), whose own pieces decide who
// qualifies: qualifiers stay on the course, everyone who qualifies is told 1, and since nothing
// in the round loads the next scene, the master moves it on once its result is reported. A
// variant of the race rather than a folder of its own, because only these three answers differ.
class CustomRules : public FinishLineRules {
 public:
  GameModeType kind() const override { return GameModeType::Custom; }
  bool HidesQualifier() const override { return false; }
  int ResultPlace(int place) const override { return place > 0 ? 1 : 0; }
  bool MovesOnAfterReport() const override { return true; }
};

}  // namespace game
