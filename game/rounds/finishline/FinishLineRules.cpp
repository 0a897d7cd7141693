/*
 * Sets the race's quota and registers the race with its custom variant; with maxPlayerWin 3,
 * fields of 3, 4, 5 and 6 names give 1, 3, 3 and 3.
 */
#include "game/rounds/finishline/FinishLineRules.h"

#include <memory>

#include "game/round/RoundRulesRegistry.h"
#include "game/rounds/finishline/CustomRules.h"

namespace game {

int FinishLineRules::Quota(int names, int maxPlayerWin) const {
  return HalfTheField(names, maxPlayerWin, maxPlayerWin);
}

void RegisterFinishLineRounds(RoundRulesRegistry& registry) {
  registry.Add(std::make_unique<FinishLineRules>());
  registry.Add(std::make_unique<CustomRules>());
}

}  // namespace game
