/*
 * Runs statements on one libpq connection and copies the results into Rows. Query and Execute both
 * go through Run, which prepares the statement on first use, binds the values and checks the
 * outcome, so they only read results that succeeded. RunScript skips preparation and takes no
 * values. Errors from the server are thrown as StoreError, or as UniqueViolation for a duplicate
 * key.
 */
#include "backend/store/PostgresConnection.h"

#include <libpq-fe.h>

#include <vector>

#include "backend/store/StoreError.h"

namespace backend {
namespace {

constexpr const char* kUniqueViolation = "23505";

void IgnoreNotice(void*, const char*) {}

}  // namespace

void PostgresConnection::ResultDeleter::operator()(pg_result* result) const {
  PQclear(result);
}

PostgresConnection::PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
  // A failed attempt still yields a connection object, which holds the message and must be
  // finished; null means memory ran out. The message is copied before PQfinish frees it.
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
    PQfinish(conn_);
    throw StoreError("cannot connect to PostgreSQL: " + message);
  }
  // Notices ("already exists, skipping") would go to stderr; they carry nothing to act on.
  PQsetNoticeProcessor(conn_, &IgnoreNotice, nullptr);
  // The destructor does not run when a constructor throws, so the connection is closed here by
  // hand.
  try {
    RunScript("SET client_encoding = 'UTF8'");
  } catch (...) {
    PQfinish(conn_);
    throw;
  }
}

PostgresConnection::~PostgresConnection() {
  PQfinish(conn_);
}

bool PostgresConnection::Broken() const {
  return PQstatus(conn_) != CONNECTION_OK;
}

void PostgresConnection::Check(const Result& result) {
  // Without a result there is no SQLSTATE to read, so it counts as a fatal error; the message
  // comes from the connection either way.
  auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
  const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  std::string message = std::string("PostgreSQL: ") + PQerrorMessage(conn_);
  if (state && std::string_view(state) == kUniqueViolation) throw UniqueViolation(message);
  throw StoreError(message);
}

const std::string& PostgresConnection::Prepare(std::string_view sql) {
  std::string key(sql);
  auto found = prepared_.find(key);
  if (found != prepared_.end()) return found->second;
  // Entries are never removed, so the count gives a fresh name: s0, then s1. The entry is added
  // only after Check passes, so a statement the server refused is prepared again next time.
  std::string name = "s" + std::to_string(prepared_.size());
  std::string text = dialect_.Statement(sql);
  // No parameter types given: the server infers each from where it stands.
  Result result(PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr));
  Check(result);
  return prepared_.emplace(std::move(key), std::move(name)).first->second;
}

PostgresConnection::Result PostgresConnection::Run(std::string_view sql,
                                                   std::span<const Value> values) {
  const std::string& name = Prepare(sql);
  std::vector<std::string> texts;  // numbers and truth values spelled out
  // The pointers below lead into these strings. Growing the vector would move them and leave the
  // pointers dangling, so room for every value is reserved first.
  texts.reserve(values.size());
  std::vector<const char*> pointers;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Value& value : values) {
    const auto& v = value.Get();
    if (std::holds_alternative<std::nullptr_t>(v)) {
      // A null pointer is how libpq is told of an SQL NULL; the length and format are then
      // ignored.
      pointers.push_back(nullptr);
      lengths.push_back(0);
      formats.push_back(0);
      continue;
    }
    if (auto* text = std::get_if<std::string_view>(&v)) {
      pointers.push_back(text->data());
      lengths.push_back(static_cast<int>(text->size()));
      formats.push_back(1);  // binary: the bytes as they stand, with their length
      continue;
    }
    if (auto* number = std::get_if<int64_t>(&v)) {
      texts.push_back(std::to_string(*number));
    } else {
      texts.push_back(std::get<bool>(v) ? "true" : "false");
    }
    pointers.push_back(texts.back().c_str());
    lengths.push_back(static_cast<int>(texts.back().size()));
    formats.push_back(0);
  }
  Result result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                               pointers.data(), lengths.data(), formats.data(), 0));
  Check(result);
  return result;
}

Rows PostgresConnection::Query(std::string_view sql, std::span<const Value> values) {
  Result result = Run(sql, values);
  Rows rows;
  int rowCount = PQntuples(result.get());
  int columns = PQnfields(result.get());
  rows.reserve(static_cast<size_t>(rowCount));
  for (int row = 0; row < rowCount; ++row) {
    std::vector<Row::Cell> cells;
    cells.reserve(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
      // PQgetvalue gives an empty string for NULL too, so NULL must be told apart before the value
      // is read.
      if (PQgetisnull(result.get(), row, column)) {
        cells.emplace_back(std::monostate());
        continue;
      }
      cells.emplace_back(std::string(PQgetvalue(result.get(), row, column),
                                     static_cast<size_t>(PQgetlength(result.get(), row, column))));
    }
    rows.emplace_back(std::move(cells));
  }
  return rows;
}

int64_t PostgresConnection::Execute(std::string_view sql, std::span<const Value> values) {
  Result result = Run(sql, values);
  const char* changed = PQcmdTuples(result.get());
  // The count arrives as text, such as "3", and as an empty string for commands that count no
  // rows, which becomes 0.
  return changed && *changed ? std::stoll(changed) : 0;
}

// PQexec accepts several statements in one text, which a prepared statement does not. The copy
// supplies the terminating NUL that a string_view need not have.
void PostgresConnection::RunScript(std::string_view script) {
  std::string text(script);
  Result result(PQexec(conn_, text.c_str()));
  Check(result);
}

}  // namespace backend
