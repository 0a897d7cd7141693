/*
 * Sets how many are eliminated and registers the kind; with maxPlayerWin 3, four names lose 1,
 * five lose 2 and six lose 3.
 */
#include "game/rounds/survival/SurvivalRules.h"

#include <memory>

#include "game/round/RoundRulesRegistry.h"

namespace game {

int SurvivalRules::Quota(int names, int maxPlayerWin) const {
  return HalfTheField(names, maxPlayerWin, names - maxPlayerWin);
}

void RegisterSurvivalRounds(RoundRulesRegistry& registry) {
  registry.Add(std::make_unique<SurvivalRules>());
}

}  // namespace game
