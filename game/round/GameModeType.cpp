#include "game/round/GameModeType.h"

namespace game {

const char* GameModeName(GameModeType mode) {
  switch (mode) {
    case GameModeType::Survival:
      return "Survival";
    case GameModeType::FinishLine:
      return "FinishLine";
    case GameModeType::Custom:
      return "Custom";
  }
  return "Unknown";
}

}  // namespace game
