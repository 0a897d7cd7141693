/*
 * Keeps sign-in tokens as rows of the sessions table and looks up, claims and ends them, with each
 * method running its SQL through Database::Run. A row is live while expires_at is greater than
 * `now`: one that expires at 1000 is found at 999, and at 1000 it is ignored and can be purged.
 * Deleting a row is what ends a session. The family column ties together the tokens that
 * RevokeFamilies and RevokeFamily end as a group; an empty family means no group.
 */
#include "backend/store/SessionStore.h"

#include "backend/store/Transaction.h"

namespace backend {
namespace {

// A key that no token hash equals, for a cookie the request lacks.
std::string_view OrNone(const std::string& hash) {
  return hash.empty() ? std::string_view("-") : std::string_view(hash);
}

}  // namespace

void SessionStore::Create(std::string_view tokenHash, int64_t userId, std::string_view kind,
                          int64_t now, int64_t expiresAt, std::string_view family) {
  database_.Run([&](Connection& c) {
    c.Execute(
        "INSERT INTO sessions (token_hash, user_id, kind, created_at, expires_at, family) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {tokenHash, userId, kind, now, expiresAt, family});
  });
}

void SessionStore::CreatePair(std::string_view rememberHash, int64_t rememberExpiresAt,
                              std::string_view sessionHash, int64_t sessionExpiresAt,
                              int64_t userId, int64_t now, std::string_view family) {
  database_.Run([&](Connection& c) {
    // Commit is reached only when both inserts succeeded; an exception from either leaves the
    // lambda before it.
    Transaction transaction(c);
    const char* insert =
        "INSERT INTO sessions (token_hash, user_id, kind, created_at, expires_at, family) "
        "VALUES ($1, $2, $3, $4, $5, $6)";
    c.Execute(insert, {rememberHash, userId, "remember", now, rememberExpiresAt, family});
    c.Execute(insert, {sessionHash, userId, "session", now, sessionExpiresAt, family});
    transaction.Commit();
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

// Ends this one token and leaves the rest of its family in place; an unknown hash is no error.
void SessionStore::Delete(std::string_view tokenHash) {
  database_.Run(
      [&](Connection& c) { c.Execute("DELETE FROM sessions WHERE token_hash = $1", {tokenHash}); });
}

std::optional<UserRecord> SessionStore::FindUser(std::string_view tokenHash, int64_t now) {
  // The hash goes in the session slot whatever its kind, as the query matches on the hash alone.
  // An empty hash finds nobody.
  auto signedIn = FindSignedIn({std::string(tokenHash), {}}, now);
  if (!signedIn) return std::nullopt;
  return signedIn->user;
}

std::optional<SignedIn> SessionStore::FindSignedIn(const SessionKeys& keys, int64_t now) {
  if (keys.session.empty() && keys.remember.empty()) return std::nullopt;
  return database_.Run([&](Connection& c) -> std::optional<SignedIn> {
    auto rows = c.Query(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at, u.banned, s.kind, "
        "s.family FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.token_hash IN ($1, $2) AND s.expires_at > $3 "
        "ORDER BY CASE WHEN s.token_hash = $1 THEN 0 ELSE 1 END LIMIT 1",
        {OrNone(keys.session), OrNone(keys.remember), now});
    if (rows.empty()) return std::nullopt;
    return SignedIn{UserStore::Read(rows[0]), rows[0].Text(6), rows[0].Text(7)};
  });
}

std::optional<std::string> SessionStore::ClaimRemember(std::string_view tokenHash, int64_t now) {
  return database_.Run([&](Connection& c) -> std::optional<std::string> {
    // Deleting and reading in one statement lets just one caller receive the row. An empty
    // optional means nothing was claimed; a claimed token without a family gives an empty string.
    auto rows = c.Query(
        "DELETE FROM sessions WHERE token_hash = $1 AND kind = 'remember' AND expires_at > $2 "
        "RETURNING family",
        {tokenHash, now});
    if (rows.empty()) return std::nullopt;
    return rows[0].Text(0);
  });
}

int64_t SessionStore::RevokeFamilies(const SessionKeys& keys) {
  return database_.Run([&](Connection& c) {
    Transaction transaction(c);
    Value session = OrNone(keys.session);
    Value remember = OrNone(keys.remember);
    // Families go first, because the subselect needs the tokens' own rows to still exist. Without
    // the `<> ''` test, one token without a family would end all others that have none.
    int64_t ended = c.Execute(
        "DELETE FROM sessions WHERE family <> '' AND family IN "
        "(SELECT family FROM sessions WHERE token_hash IN ($1, $2))",
        {session, remember});
    // Catches tokens without a family. A pair sharing a family counts 2 above and 0 here; a lone
    // token counts 0 and then 1.
    ended += c.Execute("DELETE FROM sessions WHERE token_hash IN ($1, $2)", {session, remember});
    transaction.Commit();
    return ended;
  });
}

void SessionStore::RevokeFamily(std::string_view family) {
  // Create stores an empty family by default, so the delete below would otherwise end unrelated
  // sessions.
  if (family.empty()) return;
  database_.Run(
      [&](Connection& c) { c.Execute("DELETE FROM sessions WHERE family = $1", {family}); });
}

int64_t SessionStore::RevokeAll(int64_t userId) {
  return database_.Run([&](Connection& c) {
    return c.Execute("DELETE FROM sessions WHERE user_id = $1", {userId});
  });
}

int64_t SessionStore::PurgeExpired(int64_t now) {
  return database_.Run([&](Connection& c) {
    return c.Execute("DELETE FROM sessions WHERE expires_at <= $1", {now});
  });
}

}  // namespace backend
