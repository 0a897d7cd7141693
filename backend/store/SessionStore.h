#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/store/Database.h"
#include "backend/store/UserStore.h"

namespace backend {

struct SessionRecord {
  int64_t userId = 0;
  std::string kind;
  int64_t expiresAt = 0;
};

// Signed-in sessions, kept by a hash of their token, never the token itself. Times are Unix
// seconds.
class SessionStore {
 public:
  explicit SessionStore(Database& database) : database_(database) {}

  void Create(std::string_view tokenHash, int64_t userId, std::string_view kind, int64_t now,
              int64_t expiresAt);
  // Empty when unknown or expired at `now`.
  std::optional<SessionRecord> Find(std::string_view tokenHash, int64_t now);
  void Delete(std::string_view tokenHash);
  // The account of a live session, in one look-up.
  std::optional<UserRecord> FindUser(std::string_view tokenHash, int64_t now);

 private:
  Database& database_;
};

}  // namespace backend
