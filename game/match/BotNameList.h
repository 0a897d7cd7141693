#pragma once

#include <string>
#include <vector>

namespace engine {
class App;
class Random;
}  // namespace engine
namespace net {
class NetworkView;
}

namespace game {

// The room's list of bot names and the master client's draw from it. The master sends each
// pick as an index into the list, and every peer reads the name from its own copy of the same
// content, so a peer's match list only ever holds names its content knows.
class BotNameList {
 public:
  // One bot name a line.
  static constexpr const char* kPath = "DATA/RandomNameList/RandomName";
  // Argument: the 32-bit index of the drawn name; sent by the master client, all via the server.
  static constexpr const char* kAddRpc = "PUNAddBotNames";

  BotNameList() = default;
  explicit BotNameList(std::vector<std::string> names) : names_(std::move(names)) {}
  // The App's bot name list; missing, the error is logged and the list is empty.
  static BotNameList Load(engine::App& app);

  const std::vector<std::string>& names() const { return names_; }
  // The name at `index`, or null outside the list.
  const std::string* At(int index) const;
  // Indices for up to `seats` bots, drawn without repetition from the list's non-empty names
  // that are not in `matchList`, each such name as likely as another. Fewer when the list runs
  // out of such names.
  std::vector<int> DrawFilling(const std::vector<std::string>& matchList, size_t seats,
                               engine::Random& random) const;
  // The master's filling of `seats` empty places: every drawn index goes to every peer through
  // `view`'s kAddRpc. Returns how many were sent.
  size_t SendFilling(net::NetworkView& view, const std::vector<std::string>& matchList,
                     size_t seats, engine::Random& random) const;

 private:
  std::vector<std::string> names_;
};

}  // namespace game
