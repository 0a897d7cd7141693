#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game {

// One tournament as the client keeps it while it is entered and played. The match state carries
// the one being played so that the podium can report its result under the tournament's id.
struct TournamentItem {
  std::string turnament_Name;  // the title; the field is spelled so on every screen that shows it
  std::string date;            // start time in UTC, "yyyy-MM-dd HH:mm:ss"
  int32_t playerCount = 0;
  int32_t id = 0;
  int32_t coinPrice = 0;
  int32_t prizePool = 0;
  std::vector<std::string> mapsList;  // in play order; may be empty
};

}  // namespace game
