/*
 * Stores users, sessions, map results and play time in a SQLite file. Each public method acquires
 * a connection from pool_, keeps it until it returns, and runs fixed SQL through Query or Exec
 * with numbered parameters. The constructor runs Migrate, so the tables exist before a caller can
 * reach the store. Lookups copy each row into a record inside the row callback, because SQLite's
 * column pointers do not outlive the step. A failed statement leaves as StoreError, and CreateUser
 * turns a constraint failure into an empty result.
 */
#include "backend/store/SqliteStore.h"

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <thread>
#include <variant>

#include "backend/store/Migrations.h"

namespace backend {

using Value = std::variant<int64_t, std::string_view>;

// One SQLite handle with its own cache of prepared statements. It is opened with NOMUTEX, so only
// one thread at a time may use it. The busy handler holds a pointer to this object, which
// therefore must stay at its address while the handle is open.
class SqliteStore::Connection {
 public:
  Connection(const std::string& path, int busyTimeoutMs) {
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening fails. It carries the message, which is
    // copied before the close, and it still has to be closed; closing a null handle does nothing.
    if (rc != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      throw StoreError("cannot open SQLite database " + path + ": " + message);
    }
    // Kept in microseconds, the unit OnBusy counts in: 5000 ms becomes 5,000,000.
    busyTimeoutMicros_ = static_cast<int64_t>(busyTimeoutMs) * 1000;
    sqlite3_busy_handler(db_, &Connection::OnBusy, this);
    Run("PRAGMA journal_mode=WAL");
    // Unlike the WAL mode, which is stored in the file, this setting and foreign_keys belong to
    // the connection, so each new one has to set them again.
    Run("PRAGMA synchronous=FULL");
    Run("PRAGMA foreign_keys=ON");
  }
  ~Connection() {
    // Statements go first: sqlite3_close refuses to close a handle that still has unfinalized
    // ones.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  // A statement, prepared once per connection and reset for each use; `row` sees each row.
  template <typename RowFn>
  void Query(const char* sql, std::initializer_list<Value> values, RowFn&& row) {
    sqlite3_stmt* statement = Prepare(sql);
    // SQLite numbers parameters from 1, though it numbers result columns from 0. The values must
    // therefore stand in the order of ?1, ?2 and so on.
    int index = 1;
    for (const auto& value : values) Bind(statement, index++, value);
    for (;;) {
      int rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW) {
        row(statement);
        continue;
      }
      // Done on success and on failure alike. A statement left in mid-step would keep its read
      // lock and could not be bound again, and clearing the bindings keeps old values out of the
      // next use.
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
      if (rc == SQLITE_DONE) return;
      // Extended result codes are off by default, so each kind of constraint (unique, foreign key,
      // not null) arrives as this one code.
      if (rc == SQLITE_CONSTRAINT) throw ConstraintError(sqlite3_errmsg(db_));
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
  }
  // For statements whose rows, if there are any, do not matter; the statement still runs to its
  // end.
  void Exec(const char* sql, std::initializer_list<Value> values) {
    Query(sql, values, [](sqlite3_stmt*) {});
  }
  // Counts the rows of the latest INSERT, UPDATE or DELETE on this connection, so read it before
  // the next write. LastId follows the same rule for inserts.
  int Changes() const { return sqlite3_changes(db_); }
  int64_t LastId() const { return sqlite3_last_insert_rowid(db_); }

  // Each statement of a fixed script (no outside values), prepared and run in turn.
  void RunScript(const char* script) {
    const char* rest = script;
    while (rest && *rest) {
      sqlite3_stmt* statement = nullptr;
      // Compiles one statement and moves `rest` to the text behind it, so the loop walks through
      // the script. Statements before a failing one have already run; undoing them takes a
      // surrounding Transaction.
      if (sqlite3_prepare_v2(db_, rest, -1, &statement, &rest) != SQLITE_OK) {
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
      }
      if (!statement) continue;  // only blanks or a comment were left
      int rc = sqlite3_step(statement);
      // Finalized before the result is checked, so a failing statement is released too.
      sqlite3_finalize(statement);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
      }
    }
  }
  void Run(const char* sql) { RunScript(sql); }

  // Derives from StoreError, so a caller with no special answer for a broken constraint handles it
  // like other database errors.
  struct ConstraintError : StoreError {
    using StoreError::StoreError;
  };

 private:
  // Returns the cached statement for this text or compiles it on first use. The lookup compares
  // pointers, not characters, so pass only string literals: a buffer reused for other SQL would
  // find the old statement.
  sqlite3_stmt* Prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    // Reached only after a successful prepare, so a failed one is tried afresh next time.
    statements_.emplace(sql, statement);
    return statement;
  }
  static void Bind(sqlite3_stmt* statement, int index, const Value& value) {
    if (auto* number = std::get_if<int64_t>(&value)) {
      sqlite3_bind_int64(statement, index, *number);
      return;
    }
    auto text = std::get<std::string_view>(value);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on the caller's
    // buffer.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }

  // SQLite's own busy time-out sleeps in steps of up to 100 ms; writers here hold the lock for
  // microseconds, so waiting in short steps keeps a queued request from stalling.
  static int OnBusy(void* self, int attempt) {
    auto* connection = static_cast<Connection*>(self);
    // An estimate from the attempt number, not a clock reading. With a limit of 5,000,000
    // microseconds, attempt 50,000 gives up; returning 0 makes the waiting statement fail with
    // SQLITE_BUSY.
    int64_t waited = static_cast<int64_t>(attempt) * 100;
    if (waited >= connection->busyTimeoutMicros_) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(attempt < 10 ? 20 : 100));
    return 1;
  }

  sqlite3* db_ = nullptr;
  int64_t busyTimeoutMicros_ = 0;
  // Keyed by the address of the literal: every statement text is a constant of this file.
  std::map<const char*, sqlite3_stmt*> statements_;
};

namespace {

// Copies a text column, with NULL read as an empty string. The text is fetched before its length
// because sqlite3_column_bytes then reports the size of that same UTF-8 form.
std::string Text(sqlite3_stmt* statement, int column) {
  const auto* text = sqlite3_column_text(statement, column);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_column_bytes(statement, column)))
              : std::string();
}

// Expects the columns id, username, email, password_hash, created_at in this order; each SELECT
// that feeds it has to keep to that.
UserRecord ReadUser(sqlite3_stmt* s) {
  return {sqlite3_column_int64(s, 0), Text(s, 1), Text(s, 2), Text(s, 3),
          sqlite3_column_int64(s, 4)};
}

// A transaction on one leased connection, rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(SqliteStore::Connection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first write,
    // which can fail if another connection has written since this one first read.
    connection_.Run("BEGIN IMMEDIATE");
  }
  ~Transaction() {
    if (!done_) {
      try {
        connection_.Run("ROLLBACK");
      } catch (const StoreError&) {
        // The connection reports the original error; a failed rollback adds nothing.
      }
    }
  }
  void Commit() {
    connection_.Run("COMMIT");
    // Set only after COMMIT succeeds, so a failed commit is still rolled back by the destructor.
    done_ = true;
  }

 private:
  SqliteStore::Connection& connection_;
  bool done_ = false;
};

}  // namespace

// The factory reads the path and time-out from the stored options_, since the parameter has been
// moved from. An exception from Migrate leaves the constructor, so no store exists with an
// outdated schema.
SqliteStore::SqliteStore(Options options)
    : options_(std::move(options)),
      pool_([this] { return std::make_unique<Connection>(options_.path, options_.busyTimeoutMs); },
            options_.maxConnections) {
  Migrate();
}

// Defined here because destroying pooled connections needs the complete Connection type, which
// only this file has.
SqliteStore::~SqliteStore() = default;

void SqliteStore::Migrate() {
  auto connection = pool_.Acquire();
  // Declared after the connection and so destroyed before it: a rollback still has its connection.
  // Holding the write lock from here on also makes two programs starting together migrate one
  // after the other.
  Transaction transaction(*connection);
  connection->Run(
      "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT "
      "NULL, applied_at INTEGER NOT NULL DEFAULT (strftime('%s','now')))");
  int64_t current = 0;
  connection->Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {},
                    [&](sqlite3_stmt* s) { current = sqlite3_column_int64(s, 0); });
  // Checked before a migration runs; the throw rolls back the transaction and leaves the database
  // as it was.
  if (current > LatestSchemaVersion()) {
    throw StoreError("the database schema (version " + std::to_string(current) +
                     ") is newer than this program knows (" +
                     std::to_string(LatestSchemaVersion()) + ")");
  }
  for (const auto& migration : AllMigrations()) {
    // With version 3 recorded, migrations 1 to 3 are skipped and 4 onwards run. Each is recorded
    // in the same transaction as its changes, so a failure in one undoes the whole batch.
    if (migration.version <= current) continue;
    connection->RunScript(migration.sqlite);
    connection->Exec("INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)",
                     {int64_t{migration.version}, std::string_view(migration.name)});
  }
  transaction.Commit();
}

int SqliteStore::SchemaVersion() {
  auto connection = pool_.Acquire();
  int64_t version = 0;
  connection->Query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {},
                    [&](sqlite3_stmt* s) { version = sqlite3_column_int64(s, 0); });
  return static_cast<int>(version);
}

std::optional<int64_t> SqliteStore::CreateUser(std::string_view username, std::string_view email,
                                               std::string_view passwordHash, int64_t now) {
  auto connection = pool_.Acquire();
  std::string key = UsernameKey(username);
  try {
    connection->Exec(
        "INSERT INTO users (username, username_key, email, password_hash, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {username, std::string_view(key), email, passwordHash, now});
  } catch (const Connection::ConstraintError&) {
    // Any broken constraint ends here, not just a name already in use.
    return std::nullopt;
  }
  // Read on the connection that did the insert, because SQLite keeps the last row id per
  // connection.
  return connection->LastId();
}

std::optional<UserRecord> SqliteStore::FindUserById(int64_t id) {
  auto connection = pool_.Acquire();
  std::optional<UserRecord> user;
  connection->Query(
      "SELECT id, username, email, password_hash, created_at FROM users WHERE id = ?1", {id},
      [&](sqlite3_stmt* s) { user = ReadUser(s); });
  return user;
}

std::optional<UserRecord> SqliteStore::FindUserByName(std::string_view username) {
  auto connection = pool_.Acquire();
  std::string key = UsernameKey(username);
  std::optional<UserRecord> user;
  connection->Query(
      "SELECT id, username, email, password_hash, created_at FROM users WHERE username_key = ?1",
      {std::string_view(key)}, [&](sqlite3_stmt* s) { user = ReadUser(s); });
  return user;
}

void SqliteStore::CreateSession(std::string_view tokenHash, int64_t userId, std::string_view kind,
                                int64_t now, int64_t expiresAt) {
  auto connection = pool_.Acquire();
  connection->Exec(
      "INSERT INTO sessions (token_hash, user_id, kind, created_at, expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {tokenHash, userId, kind, now, expiresAt});
}

// A session whose expires_at equals `now` no longer counts, as the comparison is strict. Unknown
// and expired tokens give the same empty result.
std::optional<SessionRecord> SqliteStore::FindSession(std::string_view tokenHash, int64_t now) {
  auto connection = pool_.Acquire();
  std::optional<SessionRecord> session;
  connection->Query(
      "SELECT user_id, kind, expires_at FROM sessions WHERE token_hash = ?1 AND expires_at > ?2",
      {tokenHash, now}, [&](sqlite3_stmt* s) {
        session = SessionRecord{sqlite3_column_int64(s, 0), Text(s, 1), sqlite3_column_int64(s, 2)};
      });
  return session;
}

void SqliteStore::DeleteSession(std::string_view tokenHash) {
  auto connection = pool_.Acquire();
  connection->Exec("DELETE FROM sessions WHERE token_hash = ?1", {tokenHash});
}

// Joins the session to its user in one query, so both come from the same state of the database. It
// uses the same expiry rule as FindSession.
std::optional<UserRecord> SqliteStore::FindSessionUser(std::string_view tokenHash, int64_t now) {
  auto connection = pool_.Acquire();
  std::optional<UserRecord> user;
  connection->Query(
      "SELECT u.id, u.username, u.email, u.password_hash, u.created_at FROM sessions s "
      "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ?1 AND s.expires_at > ?2",
      {tokenHash, now}, [&](sqlite3_stmt* s) { user = ReadUser(s); });
  return user;
}

void SqliteStore::RecordMapPlay(int64_t userId, std::string_view mapName, int64_t now) {
  auto connection = pool_.Acquire();
  connection->Exec("INSERT INTO map_plays (user_id, map_name, played_at) VALUES (?1, ?2, ?3)",
                   {userId, mapName, now});
}

void SqliteStore::RecordMapFinish(int64_t userId, std::string_view mapName, int64_t result,
                                  int64_t now) {
  auto connection = pool_.Acquire();
  connection->Exec(
      "INSERT INTO map_finishes (user_id, map_name, result, finished_at) VALUES (?1, ?2, ?3, ?4)",
      {userId, mapName, result, now});
}

// Adds one minute unless the last report is too recent. With now = 1000 and an interval of 55 the
// limit is 945: a last report at 950 is refused, one at 945 counts. A user without a row skips the
// check and starts with one minute.
bool SqliteStore::RecordPlayMinute(int64_t userId, int64_t now, int64_t minIntervalSeconds) {
  auto connection = pool_.Acquire();
  // A report that is plainly too early is refused on a read, without queueing for the write
  // lock; the conditional write below still settles reports that race each other.
  bool tooEarly = false;
  connection->Query(
      "SELECT last_report_at FROM play_time WHERE user_id = ?1", {userId},
      [&](sqlite3_stmt* s) { tooEarly = sqlite3_column_int64(s, 0) > now - minIntervalSeconds; });
  if (tooEarly) return false;
  connection->Exec(
      "INSERT INTO play_time (user_id, minutes, last_report_at) VALUES (?1, 1, ?2) "
      "ON CONFLICT (user_id) DO UPDATE SET minutes = play_time.minutes + 1, "
      "last_report_at = excluded.last_report_at WHERE play_time.last_report_at <= ?3",
      {userId, now, now - minIntervalSeconds});
  // The insert or the update changes one row. When the WHERE clause rejects the update nothing
  // changes, so a report that lost a race returns false.
  return connection->Changes() == 1;
}

std::vector<MapPlayRecord> SqliteStore::MapPlays(int64_t userId) {
  auto connection = pool_.Acquire();
  std::vector<MapPlayRecord> plays;
  // Ordered by id, so that plays recorded in the same second keep a fixed order.
  connection->Query("SELECT map_name, played_at FROM map_plays WHERE user_id = ?1 ORDER BY id",
                    {userId}, [&](sqlite3_stmt* s) {
                      plays.push_back({Text(s, 0), sqlite3_column_int64(s, 1)});
                    });
  return plays;
}

std::vector<MapFinishRecord> SqliteStore::MapFinishes(int64_t userId) {
  auto connection = pool_.Acquire();
  std::vector<MapFinishRecord> finishes;
  connection->Query(
      "SELECT map_name, result, finished_at FROM map_finishes WHERE user_id = ?1 ORDER BY id",
      {userId}, [&](sqlite3_stmt* s) {
        finishes.push_back({Text(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)});
      });
  return finishes;
}

PlayTimeRecord SqliteStore::PlayTime(int64_t userId) {
  auto connection = pool_.Acquire();
  // Returned as constructed when the user has no play_time row.
  PlayTimeRecord record;
  connection->Query("SELECT minutes, last_report_at FROM play_time WHERE user_id = ?1", {userId},
                    [&](sqlite3_stmt* s) {
                      record = {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
                    });
  return record;
}

}  // namespace backend
