#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "backend/store/Database.h"

namespace backend {

// Password reset tokens, kept by a hash of the token: each names an account, expires, and sets
// a new password once. Times are Unix seconds.
class PasswordResetStore {
 public:
  explicit PasswordResetStore(Database& database) : database_(database) {}

  // Records a new token for the account; the account's earlier unused tokens stop working.
  void Create(std::string_view tokenHash, int64_t userId, int64_t now, int64_t expiresAt);
  // The account of a token that is neither used nor expired at `now`.
  std::optional<int64_t> FindLive(std::string_view tokenHash, int64_t now);
  // In one transaction: marks the token used (only one caller wins), sets the account's new
  // password hash and ends every session of the account. Empty when the token is not live.
  std::optional<int64_t> Use(std::string_view tokenHash, std::string_view newPasswordHash,
                             int64_t now);
  // Forgets the tokens that expired at or before `now`, used or not; the number forgotten.
  int64_t PurgeExpired(int64_t now);

 private:
  Database& database_;
};

}  // namespace backend
