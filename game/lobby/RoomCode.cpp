/*
 * Draws numeric room codes, tells tournament rooms apart by their names and words the refusals of
 * a join or create. Generate's codes consist of digits, so IsTournament is false for them; that is
 * what keeps private and tournament rooms distinct without a separate flag.
 */
#include "game/lobby/RoomCode.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Random.h"

namespace game {

std::string RoomCode::Generate(engine::Random& random) {
  std::string code;
  // Five draws from nine digits give 59049 possible codes, so two rooms can draw the same one.
  for (int i = 0; i < kDigits; ++i) code += static_cast<char>('0' + random.Range(0, kDigitBound));
  return code;
}

bool RoomCode::IsTournament(std::string_view name) {
  // An empty name has no digit either and so counts as a tournament. The cast matters because
  // isdigit is undefined for negative char values.
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string RoomCode::RefusalText(net::JoinError reason) {
  switch (reason) {
    case net::JoinError::NotFound:
      return "No room has that code. Check the code and try again.";
    case net::JoinError::Full:
      return "That room is full.";
    case net::JoinError::Closed:
      return "That room is closed: its match has started.";
    case net::JoinError::AlreadyExists:
      return "A room with that code already exists.";
    case net::JoinError::TooManyRooms:
      return "The server holds all the rooms it can. Try again in a moment.";
    case net::JoinError::InvalidName:
      return "Room codes have five digits.";
    case net::JoinError::NotConnected:
      return "Not connected to the game server.";
    default:
      // Reasons without a sentence of their own still show their name.
      return std::string("The room could not be entered (") + net::JoinErrorName(reason) + ").";
  }
}

}  // namespace game
