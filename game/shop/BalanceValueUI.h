#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/JsonEnum.h"

namespace engine {
class Text;
}  // namespace engine

namespace game {

class GameDataManager;

// One of the profile's three balances as a number on the lobby. It shows "-" until the profile
// holder is there, then the holder's value; a change counts up (or down) to the new value over
// kCountSeconds instead of jumping.
class BalanceValueUI : public engine::Component {
 public:
  enum class BalanceType : int32_t { Crown = 0, ZUM_Coin = 1, Gold_Coin = 2 };
  static constexpr double kCountSeconds = 0.5;

  void DescribeFields(engine::Fields& f) override { f("balanceType", balanceType); }
  void Start() override;
  void Update() override;

  // The holder's value for this display's type: ZUM_Coin zumCoin, Gold_Coin goldCoin, Crown crown
  // (any other value goldCoin).
  static int32_t ValueOf(const GameDataManager& holder, BalanceType type);

  GameDataManager* gameDataManager = nullptr;
  engine::Text* value = nullptr;
  BalanceType balanceType = BalanceType::Crown;

 private:
  bool shown_ = false;
  int32_t from_ = 0;
  int32_t to_ = 0;
  double startedAt_ = 0.0;
};

PARTYRUN_JSON_ENUM(BalanceValueUI::BalanceType,
                   {{BalanceValueUI::BalanceType::Crown, "Crown"},
                    {BalanceValueUI::BalanceType::ZUM_Coin, "ZUM_Coin"},
                    {BalanceValueUI::BalanceType::Gold_Coin, "Gold_Coin"}})

}  // namespace game
