#pragma once

#include <string>
#include <string_view>

#include "net/protocol/Messages.h"

namespace engine {
class Random;
}

namespace game {

// The five-digit codes private rooms are created under, and what a refused create or join says.
struct RoomCode {
  static constexpr int kDigits = 5;
  // Each digit is drawn from 0 to 8: the bound of the draw is 9 and exclusive.
  static constexpr int kDigitBound = 9;

  static std::string Generate(engine::Random& random);
  // A room whose name holds no decimal digit is a tournament's.
  static bool IsTournament(std::string_view name);
  // What the player is told when a join or create is refused.
  static std::string RefusalText(net::JoinError reason);
};

}  // namespace game
