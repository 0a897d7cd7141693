#pragma once

#include "game/round/GameModeType.h"
#include "game/round/RoundRulesRegistry.h"

namespace engine {
class Log;
}

namespace game {

// The rules of every round kind in game/rounds.
const RoundRulesRegistry& RoundKinds();
// A kind's rules; a kind nobody registered plays by the FinishLine rules (said in `log`).
const RoundRules& RulesFor(GameModeType kind);
const RoundRules& RulesFor(GameModeType kind, engine::Log& log);

}  // namespace game
