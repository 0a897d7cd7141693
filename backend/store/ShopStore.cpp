#include "backend/store/ShopStore.h"

#include "backend/store/Transaction.h"

namespace backend {

PurchaseResult ShopStore::Buy(int64_t account, const OwnedItem& item, std::string_view itemName,
                              int64_t price, int64_t now) {
  using Outcome = PurchaseResult::Outcome;
  return database_.Run([&](Connection& c) -> PurchaseResult {
    Transaction transaction(c);
    // The grant first: a second buyer of the same item waits here for the first to finish,
    // then finds the item owned and pays nothing.
    int64_t granted = c.Execute(
        "INSERT INTO user_items (user_id, item_type, item_id, acquired_at) "
        "VALUES ($1, $2, $3, $4) ON CONFLICT (user_id, item_type, item_id) DO NOTHING",
        {account, item.type, item.id, now});
    if (granted == 0) {
      return {Outcome::Owned, BalanceStore::ReadWithin(c, account, Currency::ZumCoin)};
    }
    BalanceResult paid = BalanceStore::ApplyWithin(
        c, {account, Currency::ZumCoin, -price, "purchase:" + std::string(itemName)}, now);
    switch (paid.outcome) {
      case BalanceResult::Outcome::Applied:
        transaction.Commit();
        return {Outcome::Bought, paid.balance};
      case BalanceResult::Outcome::AlreadyApplied:
        // Paid for before and no longer owned: the item is given back, not sold twice.
        transaction.Commit();
        return {Outcome::Bought, paid.balance};
      case BalanceResult::Outcome::Insufficient:
      case BalanceResult::Outcome::OutOfRange:
        break;
    }
    return {Outcome::Insufficient, paid.balance};
  });
}

bool ShopStore::SetEquipped(int64_t account, EquippedField field, std::string_view value) {
  // The column comes from this table, never from the request.
  static constexpr const char* kStatements[] = {
      "UPDATE users SET active_skin = $2 WHERE id = $1",
      "UPDATE users SET active_accessory = $2 WHERE id = $1",
      "UPDATE users SET active_emote = $2 WHERE id = $1",
      "UPDATE users SET active_animation = $2 WHERE id = $1",
      "UPDATE users SET active_effect = $2 WHERE id = $1",
  };
  return database_.Run([&](Connection& c) {
    return c.Execute(kStatements[static_cast<int>(field)], {account, value}) > 0;
  });
}

}  // namespace backend
