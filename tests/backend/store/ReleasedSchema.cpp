/*
 * Holds the first release's schema as fixed text, for the tests that compare today's first
 * migration with it or build an old database from it. The comparison is exact, so spaces, line
 * breaks and the newline at each end of the raw strings count as much as the SQL does. Including
 * the header matters: its extern declarations give these constants external linkage, which const
 * objects at namespace scope otherwise lack.
 */
#include "tests/backend/store/ReleasedSchema.h"

namespace backend::testing {

// Copied from the first release and never edited: the databases in use were made by exactly
// these statements.

const char* const kReleasedSqliteMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT "
    "NULL, applied_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))";

// The time of application has a default in both engines, so a step can be recorded with its
// version and name alone. This one keeps a real timestamp, while the SQLite table keeps seconds as
// an integer.
const char* const kReleasedPostgresMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT "
    "NOT NULL, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())";

// The users table stands first because the others refer to it. The unique username_key is what
// refuses a second account of the same name; email has no such rule and may be empty or repeated.
// SQLite acts on ON DELETE CASCADE only on connections that have foreign keys switched on.
const char* const kReleasedSqliteVersion1 = R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE map_plays (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  map_name TEXT NOT NULL,
  played_at INTEGER NOT NULL
);
CREATE INDEX map_plays_user ON map_plays(user_id);
CREATE TABLE map_finishes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  map_name TEXT NOT NULL,
  result INTEGER NOT NULL CHECK (result >= 0),
  finished_at INTEGER NOT NULL
);
CREATE INDEX map_finishes_user ON map_finishes(user_id);
CREATE TABLE play_time (
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  minutes INTEGER NOT NULL DEFAULT 0,
  last_report_at INTEGER NOT NULL
);
)sql";

// Matches the SQLite text table by table and column by column, with BIGSERIAL for the counted ids
// and BIGINT for the other integers. The times in these tables stay plain integers here too,
// unlike applied_at.
const char* const kReleasedPostgresVersion1 = R"sql(
CREATE TABLE users (
  id BIGSERIAL PRIMARY KEY,
  username TEXT NOT NULL,
  username_key TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE map_plays (
  id BIGSERIAL PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  map_name TEXT NOT NULL,
  played_at BIGINT NOT NULL
);
CREATE INDEX map_plays_user ON map_plays(user_id);
CREATE TABLE map_finishes (
  id BIGSERIAL PRIMARY KEY,
  user_id BIGINT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  map_name TEXT NOT NULL,
  result BIGINT NOT NULL CHECK (result >= 0),
  finished_at BIGINT NOT NULL
);
CREATE INDEX map_finishes_user ON map_finishes(user_id);
CREATE TABLE play_time (
  user_id BIGINT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  minutes BIGINT NOT NULL DEFAULT 0,
  last_report_at BIGINT NOT NULL
);
)sql";

}  // namespace backend::testing
