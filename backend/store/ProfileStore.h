#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/store/Database.h"
#include "backend/store/SessionStore.h"
#include "backend/store/UserStore.h"

namespace backend {

// The statistics of a signed-in account.
struct StatsRecord {
  UserRecord user;
  int64_t crown = 0;
  int64_t goldCoin = 0;
};

// The equipped items as the game writes them: decimal ids, emotes joined by commas.
struct EquippedItems {
  std::string skin;
  std::string accessory;
  std::string emote;
  std::string animation;
  std::string effect;
};

// The profile of a signed-in account.
struct ProfileRecord {
  UserRecord user;
  std::string referralCode;
  EquippedItems equipped;
  int64_t zumCoin = 0;
  std::vector<OwnedItem> items;  // by kind, then id
};

// The reads a signed-in player makes on every visit, each one statement: the session look-up
// joined with what the read answers, so it costs one round trip to the database.
class ProfileStore {
 public:
  explicit ProfileStore(Database& database) : database_(database) {}

  // Empty when no key names a live session.
  std::optional<StatsRecord> StatsOf(const SessionKeys& keys, int64_t now);
  std::optional<ProfileRecord> ProfileOf(const SessionKeys& keys, int64_t now);

 private:
  Database& database_;
};

}  // namespace backend
