#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace game {

// The kind of a round, as map records and scenes name it. Each kind's rules are registered under
// it (game/rounds).
enum class GameModeType : int32_t { Survival = 0, FinishLine = 1, Custom = 2 };

NLOHMANN_JSON_SERIALIZE_ENUM(GameModeType, {{GameModeType::Survival, "Survival"},
                                            {GameModeType::FinishLine, "FinishLine"},
                                            {GameModeType::Custom, "Custom"}})

const char* GameModeName(GameModeType mode);

}  // namespace game
