#pragma once

#include <memory>
#include <string>

namespace backend::testing {

enum class DatabaseKind { Sqlite, Postgres };

std::string KindName(DatabaseKind kind);

// A database of its own for one test: a fresh SQLite file in a temporary folder, or a fresh
// schema in the PostgreSQL named by PARTYRUN_TEST_PG, dropped afterwards. Parallel test runs
// never share one.
class TestDatabase {
 public:
  // Empty with `skipReason` set when the kind is not available here.
  static std::unique_ptr<TestDatabase> Create(DatabaseKind kind, std::string& skipReason);
  ~TestDatabase();

  DatabaseKind Kind() const { return kind_; }
  // What --db and OpenStore take.
  const std::string& Location() const { return location_; }
  // The same, reached without the network for a program that runs in a network namespace of its
  // own: PostgreSQL through its Unix socket (a file, seen from every namespace). Empty when the
  // server keeps no socket.
  std::string LocationWithoutNetwork();
  // A folder that lives as long as this database.
  const std::string& Folder() const { return folder_; }
  // Runs a fixed statement directly on the database, outside any Store.
  void Exec(const std::string& sql);
  // The first column of the first row of a query, as text ("" when no row).
  std::string QueryText(const std::string& sql);

 private:
  TestDatabase() = default;

  DatabaseKind kind_ = DatabaseKind::Sqlite;
  std::string location_;
  std::string folder_;
  std::string adminUrl_;
  std::string schema_;
};

}  // namespace backend::testing
