/*
 * Keeps password reset tokens and carries out the reset itself. Create leaves an account with one
 * unused token, FindLive looks without changing anything, and Use spends the token and changes the
 * account in one transaction. PurgeExpired clears out old rows.
 */
#include "backend/store/PasswordResetStore.h"

#include "backend/store/AttemptStore.h"
#include "backend/store/Transaction.h"

namespace backend {

// Only unused tokens are deleted, so the rows of used ones stay until PurgeExpired takes them.
void PasswordResetStore::Create(std::string_view tokenHash, int64_t userId, int64_t now,
                                int64_t expiresAt) {
  database_.Run([&](Connection& c) {
    Transaction transaction(c);
    c.Execute("DELETE FROM password_resets WHERE user_id = $1 AND used_at IS NULL", {userId});
    c.Execute(
        "INSERT INTO password_resets (token_hash, user_id, created_at, expires_at) "
        "VALUES ($1, $2, $3, $4)",
        {tokenHash, userId, now, expiresAt});
    transaction.Commit();
  });
}

// The answer may be outdated by the time a new password arrives, so Use checks the same conditions
// again.
std::optional<int64_t> PasswordResetStore::FindLive(std::string_view tokenHash, int64_t now) {
  return database_.Run([&](Connection& c) -> std::optional<int64_t> {
    auto rows = c.Query(
        "SELECT user_id FROM password_resets WHERE token_hash = $1 AND used_at IS NULL "
        "AND expires_at > $2",
        {tokenHash, now});
    if (rows.empty()) return std::nullopt;
    return rows[0].Int(0);
  });
}

std::optional<int64_t> PasswordResetStore::Use(std::string_view tokenHash,
                                               std::string_view newPasswordHash, int64_t now) {
  return database_.Run([&](Connection& c) -> std::optional<int64_t> {
    Transaction transaction(c);
    // Checking and marking are one UPDATE: of two callers with the same token, the second finds
    // used_at set and gets no row. This comes first, so a losing caller never touches the account.
    auto used = c.Query(
        "UPDATE password_resets SET used_at = $2 WHERE token_hash = $1 AND used_at IS NULL "
        "AND expires_at > $2 RETURNING user_id",
        {tokenHash, now});
    if (used.empty()) return std::nullopt;
    int64_t userId = used[0].Int(0);
    c.Execute("UPDATE users SET password_hash = $2 WHERE id = $1", {userId, newPasswordHash});
    c.Execute("DELETE FROM sessions WHERE user_id = $1", {userId});
    // The new password starts with a clean slate of failed sign-ins.
    c.Execute("DELETE FROM auth_attempts WHERE scope = $1 AND subject = $2",
              {AttemptStore::kAccountSignIn, std::to_string(userId)});
    transaction.Commit();
    return userId;
  });
}

// The exact complement of the liveness test: a token with expires_at 100 is live at 99, and dead
// and purgeable at 100.
int64_t PasswordResetStore::PurgeExpired(int64_t now) {
  return database_.Run([&](Connection& c) {
    return c.Execute("DELETE FROM password_resets WHERE expires_at <= $1", {now});
  });
}

}  // namespace backend
