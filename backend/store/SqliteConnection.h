#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "backend/store/Connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

// One connection to a SQLite file in WAL mode: full synchronous commits so an acknowledged
// write survives a crash, foreign keys enforced, and a busy wait so writers queue instead of
// failing. Needs SQLite 3.35 or newer (RETURNING).
class SqliteConnection : public Connection {
 public:
  // Opens (creating the file if needed). Throws StoreError.
  SqliteConnection(const std::string& path, int busyTimeoutMs);
  ~SqliteConnection() override;

  const Dialect& SqlDialect() const override { return dialect_; }
  Rows Query(std::string_view sql, std::span<const Value> values) override;
  int64_t Execute(std::string_view sql, std::span<const Value> values) override;
  void RunScript(std::string_view script) override;
  bool Broken() const override { return false; }

  using Connection::Execute;
  using Connection::Query;

 private:
  sqlite3_stmt* Prepare(std::string_view sql, size_t parameters);
  void Bind(sqlite3_stmt* statement, std::span<const Value> values);
  [[noreturn]] void Fail(int rc);
  static int OnBusy(void* self, int attempt);

  Dialect dialect_{Engine::Sqlite};
  sqlite3* db_ = nullptr;
  int64_t busyTimeoutMicros_ = 0;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace backend
