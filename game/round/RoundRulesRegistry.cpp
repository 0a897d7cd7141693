#include "game/round/RoundRulesRegistry.h"

#include <algorithm>

namespace game {

void RoundRulesRegistry::Add(std::unique_ptr<RoundRules> rules) {
  if (!rules) return;
  GameModeType kind = rules->kind();
  // A later registration of a kind replaces the earlier one.
  std::erase_if(rules_, [kind](const auto& held) { return held->kind() == kind; });
  rules_.push_back(std::move(rules));
}

const RoundRules* RoundRulesRegistry::Find(GameModeType kind) const {
  auto it = std::find_if(rules_.begin(), rules_.end(),
                         [kind](const auto& held) { return held->kind() == kind; });
  return it == rules_.end() ? nullptr : it->get();
}

}  // namespace game
