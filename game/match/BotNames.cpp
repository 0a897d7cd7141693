/*
 * Splits a text into trimmed names, each with its line number.
 */
#include "game/match/BotNames.h"

#include <sstream>

namespace game {

std::vector<BotName> ParseBotNames(const std::string& text) {
  std::vector<BotName> names;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    // Blank lines still count: Ann, a blank and Bob give 1 and 3.
    names.push_back({line.substr(first, line.find_last_not_of(" \t\r") - first + 1), number});
  }
  return names;
}

}  // namespace game
