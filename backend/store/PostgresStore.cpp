/*
 * Keeps accounts, sessions, map reports and play time in PostgreSQL over a pool of libpq
 * connections. The constructor migrates the schema first, so the other methods can rely on their
 * tables. Each method passes its SQL to WithConnection, which leases a connection for the length
 * of the call; Exec then binds the values, prepares the statement on first use and throws on
 * errors. Rows are copied into records before their result is freed. Only the migration opens a
 * transaction; elsewhere each statement commits by itself.
 */
#include "backend/store/PostgresStore.h"

#include <libpq-fe.h>

#include <map>
#include <variant>

#include "backend/store/Migrations.h"

namespace backend {
namespace {

using Value = std::variant<int64_t, std::string_view>;

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

constexpr const char* kUniqueViolation = "23505";

// For columns that are NOT NULL: a NULL reads as an empty string, on which stoll throws.
int64_t Number(const Result& result, int row, int column) {
  return std::stoll(PQgetvalue(result.get(), row, column));
}

// Copies the bytes out, because they belong to the result and go when it is cleared.
std::string Text(const Result& result, int row, int column) {
  return std::string(PQgetvalue(result.get(), row, column),
                     static_cast<size_t>(PQgetlength(result.get(), row, column)));
}

// Reads by position, so each query that feeds it must select id, username, email, password_hash
// and created_at in this order.
UserRecord ReadUser(const Result& r, int row) {
  return {Number(r, row, 0), Text(r, row, 1), Text(r, row, 2), Text(r, row, 3), Number(r, row, 4)};
}

}  // namespace

// One libpq connection with the statements prepared on it. Prepared names live in the server
// session, so the map belongs to the connection and not to the store.
class PostgresStore::Connection {
 public:
  explicit Connection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      throw StoreError("cannot connect to PostgreSQL: " + message);
    }
    // Notices ("already exists, skipping") would go to stderr; they carry nothing to act on.
    PQsetNoticeProcessor(conn_, &Connection::IgnoreNotice, nullptr);
    Script("SET client_encoding = 'UTF8'");
  }
  ~Connection() { PQfinish(conn_); }

  // A type of its own lets CreateUser tell a taken name from other failures, while WithConnection
  // still catches it as a StoreError.
  struct UniqueViolation : StoreError {
    using StoreError::StoreError;
  };

  // Sends numbers as text and strings as raw bytes with a length. The pointers stay valid for the
  // call because the strings passed in and the numbers vector both outlive PQexecPrepared. The SQL
  // must be a literal: a reused buffer could match the address of another statement and run that
  // one instead.
  Result Exec(const char* sql, std::initializer_list<Value> values) {
    std::vector<std::string> numbers;
    // Reserved up front, since growth would move the strings and leave the pointers already taken
    // dangling.
    numbers.reserve(values.size());
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    for (const auto& value : values) {
      if (auto* number = std::get_if<int64_t>(&value)) {
        numbers.push_back(std::to_string(*number));
        pointers.push_back(numbers.back().c_str());
        lengths.push_back(static_cast<int>(numbers.back().size()));
      } else {
        auto text = std::get<std::string_view>(value);
        pointers.push_back(text.data());
        lengths.push_back(static_cast<int>(text.size()));
      }
    }
    // Text values need not end in a NUL because their lengths are given (binary format).
    std::vector<int> formats(values.size(), 1);
    // Numbers switch back to text format (0). For the values {7, "abc"} the formats end up as {0,
    // 1}.
    size_t i = 0;
    for (const auto& value : values) {
      if (std::holds_alternative<int64_t>(value)) formats[i] = 0;
      ++i;
    }
    const std::string& name = Prepare(sql, static_cast<int>(values.size()));
    Result result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                 pointers.data(), lengths.data(), formats.data(), 0));
    Check(result);
    return result;
  }

  // A fixed script (no outside values), possibly several statements.
  void Script(const char* sql) {
    // PQexec runs all the statements in the text, which a prepared statement could not.
    Result result(PQexec(conn_, sql));
    Check(result);
  }

  bool Broken() const { return PQstatus(conn_) != CONNECTION_OK; }

 private:
  // Each statement is parsed once per connection; keyed by the address of its literal, as every
  // statement text is a constant of this file.
  const std::string& Prepare(const char* sql, int parameters) {
    auto found = prepared_.find(sql);
    if (found != prepared_.end()) return found->second;
    // Entries are never removed, so the size is an unused number: s0, s1 and so on. A statement
    // that fails Check is not entered and can be tried again.
    std::string name = "s" + std::to_string(prepared_.size());
    Result result(PQprepare(conn_, name.c_str(), sql, parameters, nullptr));
    Check(result);
    return prepared_.emplace(sql, std::move(name)).first->second;
  }

  static void IgnoreNotice(void*, const char*) {}

  // Must run before a result is read. A null result counts as a fatal error and carries no
  // SQLSTATE, so it ends as a plain StoreError.
  void Check(const Result& result) {
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    std::string message = std::string("PostgreSQL: ") + PQerrorMessage(conn_);
    if (state && std::string_view(state) == kUniqueViolation) throw UniqueViolation(message);
    throw StoreError(message);
  }

  PGconn* conn_;
  std::map<const char*, std::string> prepared_;
};

namespace {

// Runs `work` on a leased connection; a connection that broke is closed, not reused.
template <typename Pool, typename Work>
auto WithConnection(Pool& pool, Work&& work) {
  auto lease = pool.Acquire();
  try {
    return work(*lease);
  } catch (const StoreError&) {
    // A refused statement, such as a duplicate key, leaves the connection usable, so only a lost
    // one is discarded.
    if (lease->Broken()) lease.Discard();
    throw;
  }
}

}  // namespace

// The factory reads the URL through this, so options_ must be set before the pool opens a
// connection, and the store must not move while the pool lives.
PostgresStore::PostgresStore(Options options)
    : options_(std::move(options)),
      pool_([this] { return std::make_unique<Connection>(options_.url); },
            options_.maxConnections) {
  // A failure here leaves the constructor by exception, so no store exists on a schema that could
  // not be brought up to date.
  Migrate();
}

// Defined here because the pool's connections can only be destroyed where Connection is a complete
// type.
PostgresStore::~PostgresStore() = default;

// Applies the missing steps in one transaction, so either all of them and their version rows are
// kept or none. The lock is taken before the version is read: an instance that waited then sees
// the steps the first one committed and skips them. PostgreSQL frees the lock when the transaction
// ends, by commit or rollback.
void PostgresStore::Migrate() {
  WithConnection(pool_, [](Connection& c) {
    c.Script("BEGIN");
    try {
      // One fixed lock id for this schema: instances starting together migrate in turn.
      c.Script("SELECT pg_advisory_xact_lock(7291044)");
      c.Script(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT "
          "NOT NULL, applied_at TIMESTAMPTZ NOT NULL DEFAULT now())");
      auto current =
          Number(c.Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}), 0, 0);
      // Refuses to run on a schema from a later program, whose tables these queries may not fit.
      if (current > LatestSchemaVersion()) {
        throw StoreError("the database schema (version " + std::to_string(current) +
                         ") is newer than this program knows (" +
                         std::to_string(LatestSchemaVersion()) + ")");
      }
      for (const auto& migration : AllMigrations()) {
        // With version 2 applied, steps 1 and 2 are skipped and the loop goes on at 3. This relies
        // on the list being in ascending order.
        if (migration.version <= current) continue;
        c.Script(migration.postgres);
        c.Exec("INSERT INTO schema_migrations (version, name) VALUES ($1, $2)",
               {int64_t{migration.version}, std::string_view(migration.name)});
      }
      c.Script("COMMIT");
    } catch (...) {
      // Without the rollback the connection would go back to the pool inside a failed transaction.
      // On a lost connection there is nothing to send it to, and the server rolls back by itself.
      if (!c.Broken()) c.Script("ROLLBACK");
      throw;
    }
  });
}

// COALESCE turns the NULL that MAX gives on an empty table into 0.
int PostgresStore::SchemaVersion() {
  return WithConnection(pool_, [](Connection& c) {
    return static_cast<int>(
        Number(c.Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}), 0, 0));
  });
}

// Stores the name as given and, beside it, the key that must be unique. There is no lookup
// beforehand: the constraint decides, so of two sign-ups racing for one name exactly one gets an
// id.
std::optional<int64_t> PostgresStore::CreateUser(std::string_view username, std::string_view email,
                                                 std::string_view passwordHash, int64_t now) {
  std::string key = UsernameKey(username);
  return WithConnection(pool_, [&](Connection& c) -> std::optional<int64_t> {
    try {
      auto r = c.Exec(
          "INSERT INTO users (username, username_key, email, password_hash, created_at) "
          "VALUES ($1, $2, $3, $4, $5) RETURNING id",
          {username, std::string_view(key), email, passwordHash, now});
      return Number(r, 0, 0);
    } catch (const Connection::UniqueViolation&) {
      // Caught inside the work, so WithConnection sees a normal return and the caller an empty
      // result. Other errors still go through as exceptions.
      return std::nullopt;
    }
  });
}

std::optional<UserRecord> PostgresStore::FindUserById(int64_t id) {
  return WithConnection(pool_, [&](Connection& c) -> std::optional<UserRecord> {
    auto r = c.Exec(
        "SELECT id, username, email, password_hash, created_at FROM users WHERE id = $1", {id});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return ReadUser(r, 0);
  });
}

// Searches by the key, which must come from the same function as in CreateUser or stored names
// would not be found.
std::optional<UserRecord> PostgresStore::FindUserByName(std::string_view username) {
  std::string key = UsernameKey(username);
  return WithConnection(pool_, [&](Connection& c) -> std::optional<UserRecord> {
    auto r = c.Exec(
        "SELECT id, username, email, password_hash, created_at FROM users WHERE username_key = $1",
        {std::string_view(key)});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return ReadUser(r, 0);
  });
}

// A token hash that already exists is not caught here, unlike a taken name in CreateUser; it
// reaches the caller as an exception.
void PostgresStore::CreateSession(std::string_view tokenHash, int64_t userId, std::string_view kind,
                                  int64_t now, int64_t expiresAt) {
  WithConnection(pool_, [&](Connection& c) {
    c.Exec(
        "INSERT INTO sessions (token_hash, user_id, kind, created_at, expires_at) "
        "VALUES ($1, $2, $3, $4, $5)",
        {tokenHash, userId, kind, now, expiresAt});
  });
}

// Expiry is part of the query, so an expired session looks the same as an unknown one. With
// expires_at 100 it is found at 99 and no longer at 100.
std::optional<SessionRecord> PostgresStore::FindSession(std::string_view tokenHash, int64_t now) {
  return WithConnection(pool_, [&](Connection& c) -> std::optional<SessionRecord> {
    auto r = c.Exec(
        "SELECT user_id, kind, expires_at FROM sessions WHERE token_hash = $1 AND expires_at > $2",
        {tokenHash, now});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return SessionRecord{Number(r, 0, 0), Text(r, 0, 1), Number(r, 0, 2)};
  });
}

// An unknown hash deletes no rows and is not an error, so ending a session twice is harmless.
void PostgresStore::DeleteSession(std::string_view tokenHash) {
  WithConnection(pool_, [&](Connection& c) {
    c.Exec("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
  });
}

// Joins session and account in one statement, which saves a second query and leaves no gap in
// which either could change between two reads.
std::optional<UserRecord> PostgresStore::FindSessionUser(std::string_view tokenHash, int64_t now) {
  return WithConnection(pool_, [&](Connection& c) -> std::optional<UserRecord> {
    auto r = c.Exec(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at FROM sessions s "
        "JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1 AND s.expires_at > $2",
        {tokenHash, now});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return ReadUser(r, 0);
  });
}

// Adds a row per call; repeated plays of one map are all kept.
void PostgresStore::RecordMapPlay(int64_t userId, std::string_view mapName, int64_t now) {
  WithConnection(pool_, [&](Connection& c) {
    c.Exec("INSERT INTO map_plays (user_id, map_name, played_at) VALUES ($1, $2, $3)",
           {userId, mapName, now});
  });
}

void PostgresStore::RecordMapFinish(int64_t userId, std::string_view mapName, int64_t result,
                                    int64_t now) {
  WithConnection(pool_, [&](Connection& c) {
    c.Exec(
        "INSERT INTO map_finishes (user_id, map_name, result, finished_at) VALUES ($1, $2, $3, $4)",
        {userId, mapName, result, now});
  });
}

// Counts a minute unless the last counted one is too recent. With now 1000 and an interval of 50,
// a last report at 951 is refused and one at 950 counts. An account's first report inserts its row
// with 1 minute.
bool PostgresStore::RecordPlayMinute(int64_t userId, int64_t now, int64_t minIntervalSeconds) {
  return WithConnection(pool_, [&](Connection& c) {
    // Plainly too early: refused on a read; the conditional write settles racing reports.
    auto last = c.Exec("SELECT last_report_at FROM play_time WHERE user_id = $1", {userId});
    if (PQntuples(last.get()) == 1 && Number(last, 0, 0) > now - minIntervalSeconds) return false;
    auto r = c.Exec(
        "INSERT INTO play_time (user_id, minutes, last_report_at) VALUES ($1, 1, $2) "
        "ON CONFLICT (user_id) DO UPDATE SET minutes = play_time.minutes + 1, "
        "last_report_at = excluded.last_report_at WHERE play_time.last_report_at <= $3 "
        "RETURNING minutes",
        {userId, now, now - minIntervalSeconds});
    // When the WHERE of the update fails, nothing is written and RETURNING gives no row, so a row
    // means that this call counted the minute.
    return PQntuples(r.get()) == 1;
  });
}

// Ordering by id gives the rows in the order their ids were handed out, even when several share
// one second.
std::vector<MapPlayRecord> PostgresStore::MapPlays(int64_t userId) {
  return WithConnection(pool_, [&](Connection& c) {
    auto r = c.Exec("SELECT map_name, played_at FROM map_plays WHERE user_id = $1 ORDER BY id",
                    {userId});
    std::vector<MapPlayRecord> plays;
    for (int i = 0; i < PQntuples(r.get()); ++i) plays.push_back({Text(r, i, 0), Number(r, i, 1)});
    return plays;
  });
}

std::vector<MapFinishRecord> PostgresStore::MapFinishes(int64_t userId) {
  return WithConnection(pool_, [&](Connection& c) {
    auto r = c.Exec(
        "SELECT map_name, result, finished_at FROM map_finishes WHERE user_id = $1 ORDER BY id",
        {userId});
    std::vector<MapFinishRecord> finishes;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      finishes.push_back({Text(r, i, 0), Number(r, i, 1), Number(r, i, 2)});
    }
    return finishes;
  });
}

// An account that has not reported yet has no row and reads as zeros, not as an error.
PlayTimeRecord PostgresStore::PlayTime(int64_t userId) {
  return WithConnection(pool_, [&](Connection& c) {
    auto r = c.Exec("SELECT minutes, last_report_at FROM play_time WHERE user_id = $1", {userId});
    if (PQntuples(r.get()) == 0) return PlayTimeRecord{};
    return PlayTimeRecord{Number(r, 0, 0), Number(r, 0, 1)};
  });
}

}  // namespace backend
