#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace game {

// The kind of a round, by the name map records and scenes give it ("FinishLine", "Survival", …).
// The set is open: each folder of game/rounds names its own kind and registers its rules under
// it, so a new kind needs no change here.
class GameModeType {
 public:
  static const GameModeType Survival;
  static const GameModeType FinishLine;
  static const GameModeType Custom;

  GameModeType() = default;
  explicit GameModeType(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool operator==(const GameModeType& other) const = default;

 private:
  std::string name_ = "FinishLine";
};

inline const GameModeType GameModeType::Survival{"Survival"};
inline const GameModeType GameModeType::FinishLine{"FinishLine"};
inline const GameModeType GameModeType::Custom{"Custom"};

// Written and read as the kind's name.
void to_json(nlohmann::json& j, const GameModeType& mode);
void from_json(const nlohmann::json& j, GameModeType& mode);

const char* GameModeName(const GameModeType& mode);

}  // namespace game
