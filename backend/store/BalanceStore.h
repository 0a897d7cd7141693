#pragma once

#include <cstdint>
#include <string>

#include "backend/store/Database.h"

namespace backend {

// The three balances of a profile, numbered as the game's BalanceType numbers them.
enum class Currency : int64_t { Crown = 0, ZumCoin = 1, GoldCoin = 2 };

// One change of one balance, caused by one event (a round's reward, a purchase, a prize). The
// key names the event for this account, e.g. "round:8812:winner" or "purchase:Skin_4"; an
// event that moves two currencies uses a key for each.
struct BalanceChange {
  int64_t account = 0;  // users.id
  Currency currency = Currency::Crown;
  int64_t delta = 0;
  std::string eventKey;
};

struct BalanceResult {
  enum class Outcome {
    Applied,
    AlreadyApplied,  // this account's event key was applied before: nothing changed
    Insufficient,    // the balance would go negative: nothing changed
    OutOfRange,      // the balance would pass kMaxBalance: nothing changed
  };
  Outcome outcome = Outcome::Applied;
  int64_t balance = 0;  // after the change; as it stands when nothing changed
};

struct AccountBalances {
  int64_t crown = 0;
  int64_t zumCoin = 0;
  int64_t goldCoin = 0;
};

// Every change of a balance goes through Apply: one transaction that records the event under
// a unique key (a replay finds it and changes nothing) and changes the balance only where the
// result stays within 0..kMaxBalance, so two servers paying one event at once pay it once and
// two purchases racing for the last coins cannot both succeed. The schema refuses a negative
// amount as well.
class BalanceStore {
 public:
  // The game holds balances in 32-bit signed integers.
  static constexpr int64_t kMaxBalance = 2147483647;

  explicit BalanceStore(Database& database) : database_(database) {}

  // Throws StoreError for an unknown account or currency or an empty event key.
  BalanceResult Apply(const BalanceChange& change, int64_t now);
  // The same change inside the caller's open write transaction on `c`, so that it commits or
  // rolls back with the caller's other writes. Nothing is committed here: an outcome other
  // than Applied leaves the caller to roll back (or to go on without the change).
  static BalanceResult ApplyWithin(Connection& c, const BalanceChange& change, int64_t now);
  // The balance as `c` sees it; 0 for a balance never changed.
  static int64_t ReadWithin(Connection& c, int64_t account, Currency currency);
  // 0 for a balance never changed.
  int64_t Get(int64_t account, Currency currency);
  AccountBalances GetAll(int64_t account);

 private:
  Database& database_;
};

}  // namespace backend
