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

// The token hashes a request carries: its session cookie's and its remember cookie's, either
// empty when absent. The session one is preferred.
struct SessionKeys {
  std::string session;
  std::string remember;
};

// The account of a live session and which of the request's tokens named it.
struct SignedIn {
  UserRecord user;
  std::string kind;    // "session" or "remember"
  std::string family;  // the sign-in that issued the token
};

// Signed-in sessions, kept by a hash of their token, never the token itself. The pair a sign-in
// issues shares a family, so ending one ends both. Times are Unix seconds.
class SessionStore {
 public:
  explicit SessionStore(Database& database) : database_(database) {}

  void Create(std::string_view tokenHash, int64_t userId, std::string_view kind, int64_t now,
              int64_t expiresAt, std::string_view family = "");
  // A sign-in's remember and session tokens, in one transaction.
  void CreatePair(std::string_view rememberHash, int64_t rememberExpiresAt,
                  std::string_view sessionHash, int64_t sessionExpiresAt, int64_t userId,
                  int64_t now, std::string_view family);
  // Empty when unknown or expired at `now`.
  std::optional<SessionRecord> Find(std::string_view tokenHash, int64_t now);
  void Delete(std::string_view tokenHash);
  // The account of a live session, in one look-up.
  std::optional<UserRecord> FindUser(std::string_view tokenHash, int64_t now);
  // The account of the first live one of the keys, in one look-up.
  std::optional<SignedIn> FindSignedIn(const SessionKeys& keys, int64_t now);
  // Takes a live remember token out of the store and answers its family: of two requests that
  // present the same token, one gets it.
  std::optional<std::string> ClaimRemember(std::string_view tokenHash, int64_t now);
  // Ends the sessions of the keys and every other session of their families; the number ended.
  int64_t RevokeFamilies(const SessionKeys& keys);
  void RevokeFamily(std::string_view family);
  // Ends every session of an account.
  int64_t RevokeAll(int64_t userId);
  // Forgets the sessions that expired at or before `now`; the number forgotten.
  int64_t PurgeExpired(int64_t now);

 private:
  Database& database_;
};

}  // namespace backend
