#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "backend/store/Database.h"

namespace backend {

// A match as one account started it (the game's match start report), and what it paid.
struct MatchStartRecord {
  int64_t id = 0;
  int64_t players = 0;
  bool customMaps = false;
  int64_t startedAt = 0;
  bool paid = false;
  int64_t rewardPosition = 0;
  int64_t rewardGold = 0;
  int64_t goldsBefore = 0;
  int64_t goldsAfter = 0;
};

// How one account's match ended for it (the results screen's report).
struct MatchEndRecord {
  int64_t startId = 0;  // 0: no started match was open
  int64_t position = 0;
  bool canceled = false;
  int64_t endedAt = 0;
};

// What a podium place pays: gold per place (first, second, third), less for a match on a
// hand-picked map list, and how long after its start a match can still be claimed.
struct RewardRules {
  static constexpr int kPlaces = 3;
  std::array<int64_t, kPlaces> gold{100, 60, 30};
  std::array<int64_t, kPlaces> customGold{20, 12, 6};
  int64_t claimWindowSeconds = 3600;
};

struct RewardClaim {
  int64_t account = 0;
  int64_t position = 0;  // 1-based podium place
  bool customMaps = false;
};

struct ClaimResult {
  enum class Outcome {
    Paid,
    AlreadyPaid,     // the match was paid before: the amounts are those of that payment
    NoStartedMatch,  // no match of this account started within the window
    InvalidPosition,
    BalanceLimit,  // the balance would pass its largest value: nothing paid
  };
  Outcome outcome = Outcome::NoStartedMatch;
  int64_t startId = 0;
  int64_t gold = 0;
  int64_t goldsBefore = 0;
  int64_t goldsAfter = 0;
  bool crown = false;  // the win also counted a crown
};

// Match starts, ends and the play reward of each start. A reward is tied to the account's
// latest match started within the window and is paid once per start, however many claims
// arrive and from however many servers: the start is marked paid and the balances change in
// one transaction, and the balance events are keyed by the start as a second lock.
class MatchStore {
 public:
  explicit MatchStore(Database& database) : database_(database) {}

  int64_t RecordStart(int64_t account, int64_t players, bool customMaps, int64_t now);
  // Tied to the latest start within `windowSeconds`, when there is one.
  void RecordEnd(int64_t account, int64_t position, bool canceled, int64_t now,
                 int64_t windowSeconds);
  ClaimResult ClaimReward(const RewardClaim& claim, const RewardRules& rules, int64_t now);

  std::vector<MatchStartRecord> Starts(int64_t account);
  std::vector<MatchEndRecord> Ends(int64_t account);

 private:
  Database& database_;
};

}  // namespace backend
