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
  return &names_[static_cast<size_t>(index)];
}

std::vector<int> BotNameList::DrawFilling(const std::vector<std::string>& matchList, size_t seats,
                                          engine::Random& random) const {
  std::set<std::string> taken(matchList.begin(), matchList.end());
  // The draw repeats until it meets a free name, so it must know how many there are.
  std::set<std::string> free;
  for (const auto& name : names_) {
    if (!taken.count(name)) free.insert(name);
  }
  size_t wanted = std::min(seats, free.size());
  std::vector<int> picks;
  while (picks.size() < wanted) {
    int index = random.Range(0, static_cast<int>(names_.size()));
    if (!taken.insert(names_[static_cast<size_t>(index)]).second) continue;
    picks.push_back(index);
  }
  return picks;
}

size_t BotNameList::SendFilling(net::NetworkView& view, const std::vector<std::string>& matchList,
                                size_t seats, engine::Random& random) const {
  std::vector<int> picks = DrawFilling(matchList, seats, random);
  if (picks.size() < seats) {
    view.app().log().Warning("The bot name list has " + std::to_string(picks.size()) +
                             " free names for " + std::to_string(seats) + " empty seats");
  }
  for (int index : picks)
    view.RPC(kAddRpc, net::RpcMode::AllViaServer, static_cast<int32_t>(index));
  return picks.size();
}

}  // namespace game
