#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/round/GameModeType.h"

namespace game {

// What one round decided, kept on the match state when the next scene is chosen.
struct RoundResult {
  std::string map;
  GameModeType kind = GameModeType::FinishLine;
  int quota = 0;
  std::vector<std::string> qualified;   // in order of qualification
  std::vector<std::string> eliminated;  // the match list's other names, in match-list order
  std::string nextScene;                // empty for a round that loads nothing by itself

  // Keys in the order a reader expects them.
  nlohmann::ordered_json ToJson() const {
    return nlohmann::ordered_json{{"map", map},
                                  {"kind", GameModeName(kind)},
                                  {"quota", quota},
                                  {"qualified", qualified},
                                  {"eliminated", eliminated},
                                  {"next_scene", nextScene}};
  }
};

}  // namespace game
