/*
 * Reads the bot names and draws some for a match's empty seats. Load fills names_, DrawFilling
 * picks indices into it, SendFilling sends them to the peers and At turns an index back into a
 * name. An index is a position in names_, so peers need the same names in the same order.
 */
#include "game/match/BotNameList.h"

#include <algorithm>
#include <set>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "game/match/BotNames.h"
#include "net/view/NetworkView.h"

namespace game {

BotNameList BotNameList::Load(engine::App& app) {
  auto text = app.resources().LoadText(kPath);
  if (!text) {
    app.log().Error("RandomName.txt not found in Resources folder.");
    return {};
  }
  std::vector<std::string> names;
  for (auto& entry : ParseBotNames(*text)) names.push_back(std::move(entry.name));
  return BotNameList(std::move(names));
}

const std::string* BotNameList::At(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return nullptr;
  // Points into names_, so it must not outlive the list.
  return &names_[static_cast<size_t>(index)];
}

std::vector<int> BotNameList::DrawFilling(const std::vector<std::string>& matchList, size_t seats,
                                          engine::Random& random) const {
  // A pool of every free name once (its first entry), shuffled: the first `seats` are the
  // draw. An empty line of the list names no bot, and a short pool stops the draw.
  std::set<std::string> taken(matchList.begin(), matchList.end());
  std::vector<int> pool;
  for (size_t i = 0; i < names_.size(); ++i) {
    // The insert both tests and marks a name: Ann, Bob, Ann, Cy with Bob in the match give the
    // pool 0, 3. Five seats then still get two names.
    if (names_[i].empty() || !taken.insert(names_[i]).second) continue;
    pool.push_back(static_cast<int>(i));
  }
  random.Shuffle(pool);
  pool.resize(std::min(seats, pool.size()));
  return pool;
}

size_t BotNameList::SendFilling(net::NetworkView& view, const std::vector<std::string>& matchList,
                                size_t seats, engine::Random& random, int32_t generation) const {
  std::vector<int> picks = DrawFilling(matchList, seats, random);
  if (picks.size() < seats) {
    view.app().log().Warning("The bot name list has " + std::to_string(picks.size()) +
                             " free names for " + std::to_string(seats) + " empty seats");
  }
  std::vector<int32_t> indices(picks.begin(), picks.end());
  // Sent even when nothing was drawn, since receivers replace their bots with the list.
  view.RPC(kSetRpc, net::RpcMode::AllViaServer, generation, indices);
  return picks.size();
}

}  // namespace game
