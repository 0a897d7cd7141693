#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/store/BalanceStore.h"
#include "backend/store/Database.h"
#include "backend/store/UserStore.h"

namespace backend {

struct PurchaseResult {
  enum class Outcome {
    Bought,
    Owned,         // the account owns the item already: nothing changed
    Insufficient,  // the balance does not cover the price: nothing changed
  };
  Outcome outcome = Outcome::Bought;
  int64_t balance = 0;  // the premium coins after the purchase, or as they stand
};

// The equipped-item columns of an account, one per kind.
enum class EquippedField { Skin, Accessory, Emote, Animation, Effect };

// Purchases and the equipped items. A purchase is one transaction: the item granted (the owned
// list's key makes a second grant find it taken) and the price paid through BalanceStore under
// the event key "purchase:<kind>_<id>", so concurrent buyers of one item on one account buy it
// once and pay once, and concurrent buys of different items never take the balance below zero.
class ShopStore {
 public:
  explicit ShopStore(Database& database) : database_(database) {}

  // `itemName` is the item as the game names it ("Skin_4"), for the event key.
  PurchaseResult Buy(int64_t account, const OwnedItem& item, std::string_view itemName,
                     int64_t price, int64_t now);
  // Stores `value` in the field's column; false for an unknown account.
  bool SetEquipped(int64_t account, EquippedField field, std::string_view value);

 private:
  Database& database_;
};

}  // namespace backend
