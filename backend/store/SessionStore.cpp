#include "backend/store/SessionStore.h"

namespace backend {

void SessionStore::Create(std::string_view tokenHash, int64_t userId, std::string_view kind,
                          int64_t now, int64_t expiresAt) {
  database_.Run([&](Connection& c) {
    c.Execute(
        "INSERT INTO sessions (token_hash, user_id, kind, created_at, expires_at) "
        "VALUES ($1, $2, $3, $4, $5)",
        {tokenHash, userId, kind, now, expiresAt});
  });
}

std::optional<SessionRecord> SessionStore::Find(std::string_view tokenHash, int64_t now) {
  return database_.Run([&](Connection& c) -> std::optional<SessionRecord> {
    auto rows = c.Query(
        "SELECT user_id, kind, expires_at FROM sessions WHERE token_hash = $1 AND expires_at > $2",
        {tokenHash, now});
    if (rows.empty()) return std::nullopt;
    return SessionRecord{rows[0].Int(0), rows[0].Text(1), rows[0].Int(2)};
  });
}

void SessionStore::Delete(std::string_view tokenHash) {
  database_.Run(
      [&](Connection& c) { c.Execute("DELETE FROM sessions WHERE token_hash = $1", {tokenHash}); });
}

std::optional<UserRecord> SessionStore::FindUser(std::string_view tokenHash, int64_t now) {
  return database_.Run([&](Connection& c) -> std::optional<UserRecord> {
    auto rows = c.Query(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at FROM sessions s "
        "JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1 AND s.expires_at > $2",
        {tokenHash, now});
    if (rows.empty()) return std::nullopt;
    return UserStore::Read(rows[0]);
  });
}

}  // namespace backend
