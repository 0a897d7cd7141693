/*
 * Converts a round's kind to and from JSON, so that a record holding the number 1 reads as
 * FinishLine and is written back as "FinishLine".
 */
#include "game/round/GameModeType.h"

namespace game {

void to_json(nlohmann::json& j, const GameModeType& mode) {
  j = mode.name();
}

void from_json(const nlohmann::json& j, GameModeType& mode) {
  // Records written with the kinds' numbers (Survival 0, FinishLine 1, Custom 2) still read.
  if (j.is_number_integer()) {
    static const GameModeType* const kNumbered[] = {
        &GameModeType::Survival, &GameModeType::FinishLine, &GameModeType::Custom};
    const auto number = j.get<int64_t>();
    if (number < 0 || number > 2) {
      // Thrown before the assignment, so a rejected value leaves the mode as it was.
      throw nlohmann::json::type_error::create(302, "a round kind number is 0, 1 or 2", &j);
    }
    mode = *kNumbered[number];
    return;
  }
  if (!j.is_string() || j.get<std::string>().empty()) {
    throw nlohmann::json::type_error::create(302, "a round kind is a name", &j);
  }
  mode = GameModeType(j.get<std::string>());
}

const char* GameModeName(const GameModeType& mode) {
  // The pointer refers to the mode's own string and must not outlive it.
  return mode.name().c_str();
}

}  // namespace game
