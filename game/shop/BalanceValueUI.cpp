/*
 * Shows one balance of the profile and animates its changes. Each Update reads the current value,
 * starts a new count when it differs from the last target, and writes the number that belongs to
 * the elapsed fraction of kCountSeconds.
 */
#include "game/shop/BalanceValueUI.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "game/account/GameDataManager.h"

namespace game {

int32_t BalanceValueUI::ValueOf(const GameDataManager& holder, BalanceType type) {
  switch (type) {
    case BalanceType::ZUM_Coin:
      return holder.zumCoin;
    case BalanceType::Crown:
      return holder.crown;
    case BalanceType::Gold_Coin:
      break;
  }
  return holder.goldCoin;
}

void BalanceValueUI::Start() {
  value = gameObject().GetComponent<engine::Text>();
  // The text may sit on this object or on a child; the object's own comes first.
  if (!value) value = gameObject().GetComponentInChildren<engine::Text>(true);
  if (value) value->SetText("-");
  gameDataManager = GameDataManager::Instance();
}

void BalanceValueUI::Update() {
  // The holder outlives scenes but not a logout's teardown: look again each frame.
  gameDataManager = GameDataManager::Instance();
  if (!gameDataManager || !value) return;
  int32_t target = ValueOf(*gameDataManager, balanceType);
  double now = app().time().time();
  if (!shown_) {
    shown_ = true;
    from_ = to_ = target;
    // Dated back by a full count, so the first value shows at once instead of counting up from
    // zero.
    startedAt_ = now - kCountSeconds;
  } else if (target != to_) {
    // Counting starts again from the number on screen, so a second change mid-count stays smooth.
    double t = std::clamp((now - startedAt_) / kCountSeconds, 0.0, 1.0);
    // Halfway from 100 to 200 the screen shows 150; a new target of 300 then counts from 150.
    from_ = static_cast<int32_t>(std::lround(from_ + (to_ - from_) * t));
    to_ = target;
    startedAt_ = now;
  }
  double t = std::clamp((now - startedAt_) / kCountSeconds, 0.0, 1.0);
  auto shown = static_cast<int32_t>(std::lround(from_ + (static_cast<double>(to_) - from_) * t));
  value->SetText(std::to_string(shown));
}

}  // namespace game
