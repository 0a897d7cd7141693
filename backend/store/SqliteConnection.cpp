/*
 * Runs SQL on one SQLite connection: Query prepares or reuses a statement, binds the values, steps
 * through the result and copies it into Rows, and Execute does the same but answers the
 * changed-row count. Prepared statements stay in `statements_` until the destructor, so each use
 * must end with a reset. Errors from statements go through Fail, and lock waits through OnBusy.
 * RunScript stands apart: it runs plain text without values, cache or dialect.
 */
#include "backend/store/SqliteConnection.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "backend/store/StoreError.h"

namespace backend {
namespace {

constexpr int kMinimumVersion = 3035000;  // RETURNING

Row::Cell ReadCell(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return std::monostate();
    case SQLITE_INTEGER:
      return int64_t{sqlite3_column_int64(statement, column)};
    default: {
      // Reals and blobs come here too and are read as text. The text is fetched before its size,
      // because sqlite3_column_text may convert the value and so change the byte count.
      const auto* text = sqlite3_column_text(statement, column);
      auto size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
      return std::string(reinterpret_cast<const char*>(text), size);
    }
  }
}

// Leaves a statement ready for its next use, whatever happened to this one.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
  ~ResetOnExit() {
    // A statement left midway would keep its read transaction open, and old bindings would survive
    // into the next use.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* statement_;
};

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, int busyTimeoutMs) {
  if (sqlite3_libversion_number() < kMinimumVersion) {
    throw StoreError(std::string("SQLite 3.35 or newer is needed; this is ") +
                     sqlite3_libversion());
  }
  // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use it at
  // once.
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw StoreError("cannot open SQLite database " + path + ": " + message);
  }
  // Without extended codes Fail would see only the general constraint error and never throw
  // UniqueViolation.
  sqlite3_extended_result_codes(db_, 1);
  busyTimeoutMicros_ = static_cast<int64_t>(busyTimeoutMs) * 1000;
  sqlite3_busy_handler(db_, &SqliteConnection::OnBusy, this);
  try {
    RunScript("PRAGMA journal_mode=WAL");
    RunScript("PRAGMA synchronous=FULL");
    RunScript("PRAGMA foreign_keys=ON");
  } catch (...) {
    // The destructor does not run when a constructor throws.
    sqlite3_close(db_);
    throw;
  }
}

SqliteConnection::~SqliteConnection() {
  // sqlite3_close refuses to close while statements are not finalized.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

// Throws on both paths. Callers rely on it not returning: Prepare would otherwise cache a
// statement that failed to compile.
void SqliteConnection::Fail(int rc) {
  std::string message = std::string("SQLite: ") + sqlite3_errmsg(db_);
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
    throw UniqueViolation(message);
  }
  throw StoreError(message);
}

sqlite3_stmt* SqliteConnection::Prepare(std::string_view sql, size_t parameters) {
  auto found = statements_.find(std::string(sql));
  sqlite3_stmt* statement = nullptr;
  if (found != statements_.end()) {
    statement = found->second;
  } else {
    std::string text = dialect_.Statement(sql);
    int rc = sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()),
                                SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    statements_.emplace(std::string(sql), statement);
  }
  if (static_cast<size_t>(sqlite3_bind_parameter_count(statement)) != parameters) {
    throw StoreError("a statement takes " +
                     std::to_string(sqlite3_bind_parameter_count(statement)) +
                     " values but was given " + std::to_string(parameters));
  }
  return statement;
}

void SqliteConnection::Bind(sqlite3_stmt* statement, std::span<const Value> values) {
  int index = 1;
  for (const Value& value : values) {
    int rc = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(statement, index);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            return sqlite3_bind_int64(statement, index, v);
          } else if constexpr (std::is_same_v<T, bool>) {
            return sqlite3_bind_int64(statement, index, v ? 1 : 0);
          } else {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer need not outlive
            // the binding.
            return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
          }
        },
        value.Get());
    if (rc != SQLITE_OK) Fail(rc);
    ++index;
  }
}

Rows SqliteConnection::Query(std::string_view sql, std::span<const Value> values) {
  sqlite3_stmt* statement = Prepare(sql, values.size());
  ResetOnExit reset(statement);
  Bind(statement, values);
  Rows rows;
  for (;;) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return rows;
    if (rc != SQLITE_ROW) Fail(rc);
    int columns = sqlite3_column_count(statement);
    std::vector<Row::Cell> cells;
    cells.reserve(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) cells.push_back(ReadCell(statement, column));
    rows.emplace_back(std::move(cells));
  }
}

int64_t SqliteConnection::Execute(std::string_view sql, std::span<const Value> values) {
  Query(sql, values);
  // This is the count of the latest INSERT, UPDATE or DELETE, so it says nothing about other kinds
  // of statement.
  return sqlite3_changes(db_);
}

void SqliteConnection::RunScript(std::string_view script) {
  std::string text(script);
  // `text` supplies the terminating NUL that a string_view may lack. Each prepare moves `rest`
  // past one statement, which runs before the next is compiled, so a later one can use a table
  // that an earlier one created.
  const char* rest = text.c_str();
  while (rest && *rest) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, rest, -1, &statement, &rest);
    if (rc != SQLITE_OK) Fail(rc);
    if (!statement) continue;  // only blanks or a comment were left
    rc = sqlite3_step(statement);
    while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) Fail(rc);
  }
}

// SQLite's own busy time-out sleeps in steps of up to 100 ms; writers here hold the lock for
// microseconds, so waiting in short steps keeps a queued request from stalling.
int SqliteConnection::OnBusy(void* self, int attempt) {
  auto* connection = static_cast<SqliteConnection*>(self);
  // An estimate that counts 100 microseconds per attempt, though the first ten sleep for 20: a
  // 5000 ms time-out ends at attempt 50000. Returning 0 then makes the waiting statement fail as
  // busy.
  int64_t waited = static_cast<int64_t>(attempt) * 100;
  if (waited >= connection->busyTimeoutMicros_) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(attempt < 10 ? 20 : 100));
  return 1;
}

}  // namespace backend
