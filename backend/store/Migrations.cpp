#include "backend/store/Migrations.h"

#include <string>

#include "backend/store/StoreError.h"
#include "backend/store/Transaction.h"

namespace backend {

const std::vector<Migration>& AllMigrations() {
  static const std::vector<Migration> kMigrations = {
      {1, "accounts, sessions, map reports and play time",
       R"sql(
CREATE TABLE users (
  id {id},
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  created_at {bigint} NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  created_at {bigint} NOT NULL,
  expires_at {bigint} NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE map_plays (
  id {id},
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  map_name TEXT NOT NULL,
  played_at {bigint} NOT NULL
);
CREATE INDEX map_plays_user ON map_plays(user_id);
CREATE TABLE map_finishes (
  id {id},
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  map_name TEXT NOT NULL,
  result {bigint} NOT NULL CHECK (result >= 0),
  finished_at {bigint} NOT NULL
);
CREATE INDEX map_finishes_user ON map_finishes(user_id);
CREATE TABLE play_time (
  user_id {bigint} PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  minutes {bigint} NOT NULL DEFAULT 0,
  last_report_at {bigint} NOT NULL
);
)sql"},
      // One row per account and currency (the game's BalanceType numbers: 0 crowns, 1 premium
      // coins, 2 gold coins), created at its first change. Every change names the event that
      // caused it; the key makes a replayed event a no-op.
      {2, "balances and the events that changed them",
       R"sql(
CREATE TABLE balances (
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  currency {bigint} NOT NULL,
  amount {bigint} NOT NULL DEFAULT 0 CHECK (amount >= 0),
  PRIMARY KEY (user_id, currency)
);
CREATE TABLE balance_events (
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  event_key TEXT NOT NULL,
  currency {bigint} NOT NULL,
  delta {bigint} NOT NULL,
  applied_at {bigint} NOT NULL,
  PRIMARY KEY (user_id, event_key)
);
)sql"},
      // Accounts as players meet them: e-mail addresses unique without regard to ASCII case
      // (older rows whose address clashes with another keep an empty key), a ban flag, the
      // equipped items and the referral code of the profile, the items an account owns, the
      // session pair a sign-in issued (so logging out ends both), failed attempts that the
      // sign-in limits count, and password reset tokens (kept as hashes, used once).
      {3, "accounts: e-mail keys, bans, profiles, owned items, sign-in limits, password resets",
       R"sql(
ALTER TABLE users ADD COLUMN email_key TEXT NOT NULL DEFAULT '';
UPDATE users SET email_key = lower(email) WHERE email <> '' AND NOT EXISTS (
  SELECT 1 FROM users other WHERE other.id <> users.id AND lower(other.email) = lower(users.email));
CREATE UNIQUE INDEX users_email_key ON users(email_key) WHERE email_key <> '';
ALTER TABLE users ADD COLUMN banned {bool} NOT NULL DEFAULT {false};
ALTER TABLE users ADD COLUMN referral_code TEXT NOT NULL DEFAULT '';
ALTER TABLE users ADD COLUMN active_skin TEXT NOT NULL DEFAULT '6';
ALTER TABLE users ADD COLUMN active_accessory TEXT NOT NULL DEFAULT '-1';
ALTER TABLE users ADD COLUMN active_emote TEXT NOT NULL DEFAULT '1,3,5,0';
ALTER TABLE users ADD COLUMN active_animation TEXT NOT NULL DEFAULT '0';
ALTER TABLE users ADD COLUMN active_effect TEXT NOT NULL DEFAULT '0';
ALTER TABLE sessions ADD COLUMN family TEXT NOT NULL DEFAULT '';
CREATE INDEX sessions_family ON sessions(family);
CREATE TABLE user_items (
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  item_type {bigint} NOT NULL CHECK (item_type BETWEEN 0 AND 4),
  item_id {bigint} NOT NULL,
  acquired_at {bigint} NOT NULL,
  PRIMARY KEY (user_id, item_type, item_id)
);
CREATE TABLE auth_attempts (
  id {id},
  scope TEXT NOT NULL,
  subject TEXT NOT NULL,
  attempted_at {bigint} NOT NULL
);
CREATE INDEX auth_attempts_subject ON auth_attempts(scope, subject, attempted_at);
CREATE INDEX auth_attempts_age ON auth_attempts(scope, attempted_at);
CREATE TABLE password_resets (
  token_hash TEXT PRIMARY KEY,
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at {bigint} NOT NULL,
  expires_at {bigint} NOT NULL,
  used_at {bigint}
);
CREATE INDEX password_resets_user ON password_resets(user_id);
)sql"},
      // The matches an account started, and the reward each paid (at most one, marked by
      // paid_at); how each match ended, tied to the start it closed when one was open.
      {4, "match starts, their rewards and match ends",
       R"sql(
CREATE TABLE match_starts (
  id {id},
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  players {bigint} NOT NULL CHECK (players >= 1),
  custom_maps {bool} NOT NULL,
  started_at {bigint} NOT NULL,
  paid_at {bigint},
  reward_position {bigint} CHECK (reward_position BETWEEN 1 AND 3),
  reward_gold {bigint} CHECK (reward_gold >= 0),
  golds_before {bigint},
  golds_after {bigint}
);
CREATE INDEX match_starts_user ON match_starts(user_id, started_at);
CREATE TABLE match_ends (
  id {id},
  user_id {bigint} NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  start_id {bigint} REFERENCES match_starts(id) ON DELETE SET NULL,
  position {bigint} NOT NULL CHECK (position >= 0),
  canceled {bool} NOT NULL,
  ended_at {bigint} NOT NULL
);
CREATE INDEX match_ends_user ON match_ends(user_id);
)sql"},
  };
  return kMigrations;
}

int LatestSchemaVersion() {
  return AllMigrations().back().version;
}

int AppliedSchemaVersion(Connection& connection) {
  auto rows = connection.Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  return static_cast<int>(rows.at(0).Int(0));
}

void ApplyMigrations(Connection& connection) {
  const Dialect& dialect = connection.SqlDialect();
  Transaction transaction(connection);
  if (*dialect.LockSchema()) connection.RunScript(dialect.LockSchema());
  connection.RunScript(
      dialect.Schema("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
                     "name TEXT NOT NULL, applied_at {timestamp} NOT NULL DEFAULT {now})"));
  int current = AppliedSchemaVersion(connection);
  if (current > LatestSchemaVersion()) {
    throw StoreError("the database schema (version " + std::to_string(current) +
                     ") is newer than this program knows (" +
                     std::to_string(LatestSchemaVersion()) + ")");
  }
  for (const auto& migration : AllMigrations()) {
    if (migration.version <= current) continue;
    connection.RunScript(dialect.Schema(migration.sql));
    connection.Execute("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)",
                       {migration.version, migration.name});
  }
  transaction.Commit();
}

}  // namespace backend
