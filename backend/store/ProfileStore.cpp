/*
 * Answers two questions about the account behind a request's cookies, its statistics and its
 * profile, each with one SELECT. Both reads turn away two empty keys, bind the hashes with OrNone
 * standing in for a lacking one, and build a record by column index, so the SELECT list and the
 * indexes must change together. A session counts as live while its expiry is later than `now`.
 */
#include "backend/store/ProfileStore.h"

namespace backend {
namespace {

// The view borrows from `hash`, so the key must outlive the query.
std::string_view OrNone(const std::string& hash) {
  return hash.empty() ? std::string_view("-") : std::string_view(hash);
}

}  // namespace

std::optional<StatsRecord> ProfileStore::StatsOf(const SessionKeys& keys, int64_t now) {
  if (keys.session.empty() && keys.remember.empty()) return std::nullopt;
  return database_.Run([&](Connection& c) -> std::optional<StatsRecord> {
    // With both tokens live the session one sorts first; once it has expired, the WHERE drops it
    // and the remember row is taken. A missing balance row reads as 0.
    auto rows = c.Query(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at, u.banned, "
        "COALESCE((SELECT amount FROM balances b WHERE b.user_id = u.id AND b.currency = 0), 0), "
        "COALESCE((SELECT amount FROM balances b WHERE b.user_id = u.id AND b.currency = 2), 0) "
        "FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.token_hash IN ($1, $2) AND s.expires_at > $3 "
        "ORDER BY CASE WHEN s.token_hash = $1 THEN 0 ELSE 1 END LIMIT 1",
        {OrNone(keys.session), OrNone(keys.remember), now});
    if (rows.empty()) return std::nullopt;
    return StatsRecord{UserStore::Read(rows[0]), rows[0].Int(6), rows[0].Int(7)};
  });
}

std::optional<ProfileRecord> ProfileStore::ProfileOf(const SessionKeys& keys, int64_t now) {
  if (keys.session.empty() && keys.remember.empty()) return std::nullopt;
  return database_.Run([&](Connection& c) -> std::optional<ProfileRecord> {
    // One row per owned item (one with NULL item columns when there are none), each carrying
    // the account's columns.
    auto rows = c.Query(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at, u.banned, "
        "u.referral_code, u.active_skin, u.active_accessory, u.active_emote, u.active_animation, "
        "u.active_effect, "
        "COALESCE((SELECT amount FROM balances b WHERE b.user_id = u.id AND b.currency = 1), 0), "
        "i.item_type, i.item_id "
        "FROM (SELECT user_id FROM sessions WHERE token_hash IN ($1, $2) AND expires_at > $3 "
        "ORDER BY CASE WHEN token_hash = $1 THEN 0 ELSE 1 END LIMIT 1) s "
        "JOIN users u ON u.id = s.user_id LEFT JOIN user_items i ON i.user_id = u.id "
        "ORDER BY i.item_type, i.item_id",
        {OrNone(keys.session), OrNone(keys.remember), now});
    if (rows.empty()) return std::nullopt;
    // The LIMIT sits in the subselect, since one outside would cut the item list to a single row.
    // Three items give three rows that agree on columns 0 to 12, so the first serves for those.
    const Row& first = rows[0];
    ProfileRecord profile{
        UserStore::Read(first),
        first.Text(6),
        {first.Text(7), first.Text(8), first.Text(9), first.Text(10), first.Text(11)},
        first.Int(12),
        {}};
    for (const Row& row : rows) {
      if (row.IsNull(13)) continue;
      profile.items.push_back({row.Int(13), row.Int(14)});
    }
    return profile;
  });
}

}  // namespace backend
