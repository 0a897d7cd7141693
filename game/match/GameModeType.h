#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace game {

// The kind of a round. The round controller nests it as GameManager::GameModeType; it lives on
// its own so the map record can name it without the controller.
enum class GameModeType : int32_t { Survival = 0, FinishLine = 1, Custom = 2 };

NLOHMANN_JSON_SERIALIZE_ENUM(GameModeType, {{GameModeType::Survival, "Survival"},
                                            {GameModeType::FinishLine, "FinishLine"},
                                            {GameModeType::Custom, "Custom"}})

const char* GameModeName(GameModeType mode);

}  // namespace game
