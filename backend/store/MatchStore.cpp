/*
 * Records when an account's matches start and end, and pays the reward of a start once. A reported
 * end or claim carries no start id, so both are tied to the account's newest start within a time
 * window. ClaimReward marks that start as paid, moves gold and perhaps a crown through
 * BalanceStore::ApplyWithin, and stores the figures, all on one connection and in one transaction.
 * A repeated claim is answered from those stored figures.
 */
#include "backend/store/MatchStore.h"

#include <optional>
#include <string>

#include "backend/store/BalanceStore.h"
#include "backend/store/Transaction.h"

namespace backend {
namespace {

// ReadStart reads these columns by position, so the two must change together. An unpaid start
// holds NULL in the reward columns, which COALESCE turns into 0.
constexpr const char* kStartColumns =
    "id, players, custom_maps, started_at, paid_at IS NOT NULL, "
    "COALESCE(reward_position, 0), COALESCE(reward_gold, 0), COALESCE(golds_before, 0), "
    "COALESCE(golds_after, 0)";

MatchStartRecord ReadStart(const Row& row) {
  return {row.Int(0), row.Int(1), row.Bool(2), row.Int(3), row.Bool(4),
          row.Int(5), row.Int(6), row.Int(7),  row.Int(8)};
}

// The window includes its edge: at time 1000 with 600 seconds, a start at 400 still counts. Of two
// starts in the same second, the higher id wins.
std::optional<MatchStartRecord> LatestStart(Connection& c, int64_t account, int64_t since) {
  auto rows = c.Query(std::string("SELECT ") + kStartColumns +
                          " FROM match_starts WHERE user_id = $1 AND started_at >= $2 "
                          "ORDER BY started_at DESC, id DESC LIMIT 1",
                      {account, since});
  if (rows.empty()) return std::nullopt;
  return ReadStart(rows[0]);
}

MatchStartRecord StartById(Connection& c, int64_t id) {
  auto rows =
      c.Query(std::string("SELECT ") + kStartColumns + " FROM match_starts WHERE id = $1", {id});
  if (rows.empty()) throw StoreError("match start " + std::to_string(id) + " vanished");
  return ReadStart(rows[0]);
}

// Repeats the gold figures of the first payment, whatever position the new claim names.
ClaimResult Replay(const MatchStartRecord& start) {
  ClaimResult result;
  result.outcome = ClaimResult::Outcome::AlreadyPaid;
  result.startId = start.id;
  result.gold = start.rewardGold;
  result.goldsBefore = start.goldsBefore;
  result.goldsAfter = start.goldsAfter;
  result.crown = start.rewardPosition == 1 && !start.customMaps;
  return result;
}

// Start 42 gives "match:42:gold" and "match:42:crown". Event keys are unique per account, so with
// one shared key the crown would be taken for a replay of the gold.
std::string EventKey(int64_t startId, const char* what) {
  return "match:" + std::to_string(startId) + ":" + what;
}

}  // namespace

int64_t MatchStore::RecordStart(int64_t account, int64_t players, bool customMaps, int64_t now) {
  return database_.Run([&](Connection& c) {
    auto rows = c.Query(
        "INSERT INTO match_starts (user_id, players, custom_maps, started_at) "
        "VALUES ($1, $2, $3, $4) RETURNING id",
        {account, players, customMaps, now});
    return rows.at(0).Int(0);
  });
}

void MatchStore::RecordEnd(int64_t account, int64_t position, bool canceled, int64_t now,
                           int64_t windowSeconds) {
  database_.Run([&](Connection& c) {
    auto start = LatestStart(c, account, now - windowSeconds);
    // An end without a start in the window is still recorded, with a NULL start_id that Ends
    // returns as 0.
    c.Execute(
        "INSERT INTO match_ends (user_id, start_id, position, canceled, ended_at) "
        "VALUES ($1, $2, $3, $4, $5)",
        {account, start ? Value(start->id) : Value(nullptr), position, canceled, now});
  });
}

ClaimResult MatchStore::ClaimReward(const RewardClaim& claim, const RewardRules& rules,
                                    int64_t now) {
  using Outcome = ClaimResult::Outcome;
  // The position later indexes the reward tables, so it is bounded before anything is read or
  // written.
  if (claim.position < 1 || claim.position > RewardRules::kPlaces) {
    return {Outcome::InvalidPosition};
  }
  return database_.Run([&](Connection& c) -> ClaimResult {
    Transaction transaction(c);
    auto start = LatestStart(c, claim.account, now - rules.claimWindowSeconds);
    if (!start) return {Outcome::NoStartedMatch};
    // Only the newest start is considered: once it is paid, an older unpaid one is not looked for.
    if (start->paid) return Replay(*start);
    // The claim that marks the start wins; one racing it on another connection waits on the
    // row and then finds it marked.
    int64_t marked = c.Execute(
        "UPDATE match_starts SET paid_at = $2, reward_position = $3 "
        "WHERE id = $1 AND paid_at IS NULL",
        {start->id, now, claim.position});
    // The start read earlier predates the other claim's payment and lacks its figures, so it is
    // read again after this transaction has ended.
    if (marked == 0) {
      transaction.Rollback();
      return Replay(StartById(c, start->id));
    }
    // Either side can make the match a custom one, which selects the custom gold table and rules
    // out the crown.
    bool custom = claim.customMaps || start->customMaps;
    size_t place = static_cast<size_t>(claim.position - 1);
    int64_t gold = custom ? rules.customGold[place] : rules.gold[place];
    BalanceResult paid = BalanceStore::ApplyWithin(
        c, {claim.account, Currency::GoldCoin, gold, EventKey(start->id, "gold")}, now);
    // Returning here never reaches Commit, so the paid mark is not committed without its gold. The
    // same holds for the crown below, whose failure also leaves the gold uncommitted.
    if (paid.outcome != BalanceResult::Outcome::Applied) return {Outcome::BalanceLimit, start->id};
    bool crown = claim.position == 1 && !custom;
    if (crown) {
      BalanceResult counted = BalanceStore::ApplyWithin(
          c, {claim.account, Currency::Crown, 1, EventKey(start->id, "crown")}, now);
      if (counted.outcome != BalanceResult::Outcome::Applied) {
        return {Outcome::BalanceLimit, start->id};
      }
    }
    // ApplyWithin returns the balance after the change, so the one before is worked out: 150 after
    // a reward of 50 means 100 before.
    ClaimResult result{Outcome::Paid, start->id, gold, paid.balance - gold, paid.balance, crown};
    // Written in the same transaction as paid_at, so a replay that sees the start as paid also
    // finds its figures.
    c.Execute(
        "UPDATE match_starts SET reward_gold = $2, golds_before = $3, golds_after = $4 "
        "WHERE id = $1",
        {start->id, gold, result.goldsBefore, result.goldsAfter});
    transaction.Commit();
    return result;
  });
}

std::vector<MatchStartRecord> MatchStore::Starts(int64_t account) {
  return database_.Run([&](Connection& c) {
    std::vector<MatchStartRecord> starts;
    for (const Row& row : c.Query(std::string("SELECT ") + kStartColumns +
                                      " FROM match_starts WHERE user_id = $1 ORDER BY id",
                                  {account})) {
      starts.push_back(ReadStart(row));
    }
    return starts;
  });
}

std::vector<MatchEndRecord> MatchStore::Ends(int64_t account) {
  return database_.Run([&](Connection& c) {
    std::vector<MatchEndRecord> ends;
    // Ordered by id, so ends recorded in the same second keep a fixed order.
    for (const Row& row : c.Query("SELECT COALESCE(start_id, 0), position, canceled, ended_at "
                                  "FROM match_ends WHERE user_id = $1 ORDER BY id",
                                  {account})) {
      ends.push_back({row.Int(0), row.Int(1), row.Bool(2), row.Int(3)});
    }
    return ends;
  });
}

}  // namespace backend
