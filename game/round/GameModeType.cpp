#include "game/round/GameModeType.h"

namespace game {

void to_json(nlohmann::json& j, const GameModeType& mode) {
  j = mode.name();
}

void from_json(const nlohmann::json& j, GameModeType& mode) {
  if (!j.is_string() || j.get<std::string>().empty()) {
    throw nlohmann::json::type_error::create(302, "a round kind is a name", &j);
  }
  mode = GameModeType(j.get<std::string>());
}

const char* GameModeName(const GameModeType& mode) {
  return mode.name().c_str();
}

}  // namespace game
