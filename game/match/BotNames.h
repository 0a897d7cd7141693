#pragma once

#include <string>
#include <vector>

namespace game {

// One name of the bot name list and the line of the file it stands on.
struct BotName {
  std::string name;
  int line = 0;
};

// The bot name list's text read the one way the game and its checker share: one name a line,
// trimmed of surrounding white space, blank lines left out, in file order.
std::vector<BotName> ParseBotNames(const std::string& text);

}  // namespace game
