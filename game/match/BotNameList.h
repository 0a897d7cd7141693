#pragma once

#include <cstdint>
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

// The room's list of bot names and the master client's draw from it. The master sends its picks
// as indices into the list, and every peer reads the names from its own copy of the same
// content, so a peer's match list only ever holds names its content knows.
class BotNameList {
 public:
  // One bot name a line.
  static constexpr const char* kPath = "DATA/RandomNameList/RandomName";
  // Argument: the 32-bit index of one drawn name, appended by every receiver. Still received
  // from peers that send their draw name by name; this build sends kSetRpc.
  static constexpr const char* kAddRpc = "PUNAddBotNames";
  // Arguments: the draw's generation (int32) and every drawn index (int array); sent by the
  // master client, all via the server. Receivers replace the bots of their match list with it,
  // and ignore a draw older than one they applied, so draws that cross (a player entering while
  // the last one travels) cannot add up.
  static constexpr const char* kSetRpc = "PUNSetBotNames";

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
  // The master's filling of `seats` empty places: the drawn indices go to every peer as one
  // list of `generation` through `view`'s kSetRpc. Returns how many names were sent.
  size_t SendFilling(net::NetworkView& view, const std::vector<std::string>& matchList,
                     size_t seats, engine::Random& random, int32_t generation) const;

 private:
  std::vector<std::string> names_;
};

}  // namespace game
