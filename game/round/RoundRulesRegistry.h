#pragma once

#include <memory>
#include <vector>

#include "game/round/GameModeType.h"
#include "game/round/RoundRules.h"

namespace game {

// The rules of every round kind, looked up by the kind a map or scene names.
class RoundRulesRegistry {
 public:
  void Add(std::unique_ptr<RoundRules> rules);
  // The kind's rules, or null for a kind nobody registered.
  const RoundRules* Find(GameModeType kind) const;
  const std::vector<std::unique_ptr<RoundRules>>& all() const { return rules_; }

 private:
  std::vector<std::unique_ptr<RoundRules>> rules_;
};

}  // namespace game
