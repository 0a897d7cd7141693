/*
 * Gives a test its own database and runs SQL on it through short-lived connections. Create makes a
 * temporary folder, then either names an SQLite file inside it or creates a PostgreSQL schema and
 * builds a URL whose search path selects it. Each query opens that location anew, so it shares no
 * transaction with other users of the database. Destruction drops the schema and removes the
 * folder.
 */
#include "tests/backend/support/TestDatabase.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace backend::testing {
namespace {

namespace fs = std::filesystem;

// The process id separates concurrent runs and the random number separates databases within one,
// as in t42_123456. Letters, digits and underscores only, so the name can go into SQL unquoted.
std::string UniqueName() {
  std::random_device device;
  return "t" + std::to_string(::getpid()) + "_" + std::to_string(device() % 1000000000u);
}

// Makes unqualified table names resolve in the schema. The %3D is an encoded "=" inside the
// option's value: "/db" with schema t1_2 becomes "/db?options=-csearch_path%3Dt1_2".
std::string WithSearchPath(const std::string& url, const std::string& schema) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
         schema;
}

struct PgConnection {
  explicit PgConnection(const std::string& url) : conn(PQconnectdb(url.c_str())) {}
  ~PgConnection() { PQfinish(conn); }
  bool Ok() const { return conn && PQstatus(conn) == CONNECTION_OK; }
  std::string Query(const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    auto status = PQresultStatus(result);
    std::string value;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
    // The value and the error are copied out first, so the result can be freed before either the
    // throw or the return.
    std::string error = PQerrorMessage(conn);
    PQclear(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      throw std::runtime_error("PostgreSQL: " + error);
    }
    return value;
  }
  PGconn* conn;
};

std::string SqliteQuery(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path);
  }
  // Waits up to 5 seconds for a lock that another connection holds, rather than failing at once.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* statement = nullptr;
  std::string value;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  // One step yields the first row or completes a statement that returns none. Only the first
  // statement in the text is compiled, so callers pass one at a time.
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  // The message belongs to the connection, so it is copied before the statement and handle go
  // away.
  std::string error = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error("SQLite: " + error);
  return value;
}

}  // namespace

std::string KindName(DatabaseKind kind) {
  return kind == DatabaseKind::Sqlite ? "Sqlite" : "Postgres";
}

std::unique_ptr<TestDatabase> TestDatabase::Create(DatabaseKind kind, std::string& skipReason) {
  // The private constructor rules out make_unique. From here on, an early return or an exception
  // cleans up through the destructor.
  std::unique_ptr<TestDatabase> db(new TestDatabase());
  db->kind_ = kind;
  std::string name = UniqueName();
  db->folder_ = (fs::temp_directory_path() / ("partyrun-backend-" + name)).string();
  fs::create_directories(db->folder_);
  if (kind == DatabaseKind::Sqlite) {
    db->location_ = db->folder_ + "/backend.db";
    return db;
  }
  const char* url = std::getenv("PARTYRUN_TEST_PG");
  if (!url || !*url) {
    skipReason = "PARTYRUN_TEST_PG is not set (./test.sh starts a PostgreSQL for these cases)";
    return nullptr;
  }
  PgConnection admin(url);
  if (!admin.Ok()) {
    skipReason =
        std::string("PostgreSQL at PARTYRUN_TEST_PG is unreachable: ") + PQerrorMessage(admin.conn);
    return nullptr;
  }
  db->adminUrl_ = url;
  // Set before the schema is created, and it is what tells the destructor to attempt a drop.
  db->schema_ = name;
  admin.Query("CREATE SCHEMA " + name);
  db->location_ = WithSearchPath(url, name);
  return db;
}

TestDatabase::~TestDatabase() {
  if (!schema_.empty()) {
    PgConnection admin(adminUrl_);
    if (admin.Ok()) {
      try {
        admin.Query("DROP SCHEMA " + schema_ + " CASCADE");
      } catch (const std::exception&) {
        // A schema left behind only costs space in a throwaway server.
      }
    }
  }
  // The error_code overload reports a failed removal without throwing, as a destructor must not.
  std::error_code error;
  fs::remove_all(folder_, error);
}

std::string TestDatabase::LocationWithoutNetwork() {
  if (kind_ == DatabaseKind::Sqlite) return location_;
  std::string folders = QueryText("SHOW unix_socket_directories");
  // The setting may list several directories separated by commas; without a comma, npos makes
  // substr take the whole text.
  std::string first = folders.substr(0, folders.find(','));
  // An abstract socket is written with a leading "@" and is not a file, so it does not qualify.
  if (first.empty() || first.front() != '/') return {};
  // A parameter of the query takes the place of the host of the address.
  std::string encoded;
  for (unsigned char c : first) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      encoded += static_cast<char>(c);
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Writes the byte as two hex digits: a space, 0x20, becomes %20.
    encoded += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  // Joined with "&" because WithSearchPath has already given the location a query part.
  return location_ + "&host=" + encoded;
}

// Discards any value, but a failing statement still throws.
void TestDatabase::Exec(const std::string& sql) {
  QueryText(sql);
}

std::string TestDatabase::QueryText(const std::string& sql) {
  if (kind_ == DatabaseKind::Sqlite) return SqliteQuery(location_, sql);
  PgConnection connection(location_);
  if (!connection.Ok()) throw std::runtime_error(PQerrorMessage(connection.conn));
  return connection.Query(sql);
}

}  // namespace backend::testing
