/*
 * Changes and reads account balances, pairing each change with an event row that makes it happen
 * at most once. Apply opens a transaction and leaves the work to ApplyWithin, which other stores
 * can call inside a transaction of their own. There the event is inserted first, then a balance
 * row is made sure of, then a conditional UPDATE moves the amount. A missing balance row reads as
 * zero throughout.
 */
#include "backend/store/BalanceStore.h"

#include "backend/store/Transaction.h"

namespace backend {
namespace {

// The enum has a fixed underlying type, so a cast can put any 64-bit number into it.
bool IsKnown(Currency currency) {
  return currency == Currency::Crown || currency == Currency::ZumCoin ||
         currency == Currency::GoldCoin;
}

int64_t ReadBalance(Connection& c, int64_t account, Currency currency) {
  auto rows = c.Query("SELECT amount FROM balances WHERE user_id = $1 AND currency = $2",
                      {account, static_cast<int64_t>(currency)});
  return rows.empty() ? 0 : rows[0].Int(0);
}

}  // namespace

BalanceResult BalanceStore::Apply(const BalanceChange& change, int64_t now) {
  if (!IsKnown(change.currency)) throw StoreError("unknown currency in a balance change");
  if (change.eventKey.empty()) throw StoreError("a balance change needs an event key");
  // Checked before a connection is leased for the transaction; Get leases and returns one of its
  // own.
  if (change.delta > kMaxBalance || change.delta < -kMaxBalance) {
    return {BalanceResult::Outcome::OutOfRange, Get(change.account, change.currency)};
  }
  return database_.Run([&](Connection& c) -> BalanceResult {
    Transaction transaction(c);
    BalanceResult result = ApplyWithin(c, change, now);
    // The event row is written before the balance is tested. Committing after Insufficient would
    // use up the key, and a later retry would be told AlreadyApplied without ever being paid.
    if (result.outcome == BalanceResult::Outcome::Applied) transaction.Commit();
    return result;
  });
}

BalanceResult BalanceStore::ApplyWithin(Connection& c, const BalanceChange& change, int64_t now) {
  if (!IsKnown(change.currency)) throw StoreError("unknown currency in a balance change");
  if (change.eventKey.empty()) throw StoreError("a balance change needs an event key");
  using Outcome = BalanceResult::Outcome;
  int64_t currency = static_cast<int64_t>(change.currency);
  // Bounding delta also keeps amount + $3 far inside 64 bits in the UPDATE below.
  if (change.delta > kMaxBalance || change.delta < -kMaxBalance) {
    return {Outcome::OutOfRange, ReadBalance(c, change.account, change.currency)};
  }
  // First the event: a second payer of the same event waits here for the first to finish,
  // then finds the key taken.
  int64_t recorded = c.Execute(
      "INSERT INTO balance_events (user_id, event_key, currency, delta, applied_at) "
      "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (user_id, event_key) DO NOTHING",
      {change.account, change.eventKey, currency, change.delta, now});
  if (recorded == 0) {
    return {Outcome::AlreadyApplied, ReadBalance(c, change.account, change.currency)};
  }
  // The UPDATE can only change an existing row, so a first change starts from a row of 0.
  c.Execute(
      "INSERT INTO balances (user_id, currency, amount) VALUES ($1, $2, 0) "
      "ON CONFLICT (user_id, currency) DO NOTHING",
      {change.account, currency});
  auto changed = c.Query(
      "UPDATE balances SET amount = amount + $3 "
      "WHERE user_id = $1 AND currency = $2 AND amount + $3 BETWEEN 0 AND $4 RETURNING amount",
      {change.account, currency, change.delta, kMaxBalance});
  // No row means the sum left the range, and the sign of delta tells which end: 30 with -50 would
  // be -20 and gives Insufficient, while 2147483600 with +100 passes the maximum and gives
  // OutOfRange. Both report the unchanged balance.
  if (changed.empty()) {
    int64_t balance = ReadBalance(c, change.account, change.currency);
    return {change.delta < 0 ? Outcome::Insufficient : Outcome::OutOfRange, balance};
  }
  return {Outcome::Applied, changed[0].Int(0)};
}

int64_t BalanceStore::ReadWithin(Connection& c, int64_t account, Currency currency) {
  return ReadBalance(c, account, currency);
}

int64_t BalanceStore::Get(int64_t account, Currency currency) {
  return database_.Run([&](Connection& c) { return ReadBalance(c, account, currency); });
}

AccountBalances BalanceStore::GetAll(int64_t account) {
  return database_.Run([&](Connection& c) {
    AccountBalances balances;
    for (const Row& row :
         c.Query("SELECT currency, amount FROM balances WHERE user_id = $1", {account})) {
      // A currency without a row keeps its default of 0, and a number outside the three cases is
      // skipped.
      switch (static_cast<Currency>(row.Int(0))) {
        case Currency::Crown:
          balances.crown = row.Int(1);
          break;
        case Currency::ZumCoin:
          balances.zumCoin = row.Int(1);
          break;
        case Currency::GoldCoin:
          balances.goldCoin = row.Int(1);
          break;
      }
    }
    return balances;
  });
}

}  // namespace backend
