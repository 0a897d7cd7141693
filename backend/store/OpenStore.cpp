/*
 * Turns a location string into a database and, on top of that, a store. The prefix picks the
 * engine, and the factory handed to Database opens connections of that kind.
 */
#include "backend/store/OpenStore.h"

#include <filesystem>

#include "backend/store/PostgresConnection.h"
#include "backend/store/SqliteConnection.h"

namespace backend {
namespace {

constexpr int kSqliteBusyTimeoutMs = 5000;

}  // namespace

bool IsPostgresUrl(const std::string& location) {
  return location.rfind("postgres://", 0) == 0 || location.rfind("postgresql://", 0) == 0;
}

std::unique_ptr<Database> OpenDatabase(const std::string& location, size_t maxConnections) {
  if (IsPostgresUrl(location)) {
    // The factory holds its own copy of the location, so it does not depend on the caller's string
    // staying alive.
    return std::make_unique<Database>(
        Engine::Postgres, [location] { return std::make_unique<PostgresConnection>(location); },
        maxConnections);
  }
  if (location.empty()) throw StoreError("no database given");
  std::filesystem::path folder = std::filesystem::path(location).parent_path();
  std::error_code error;
  // A bare file name such as game.db has an empty parent path; no folder is made then and error
  // stays clear.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) throw StoreError("cannot create " + folder.string() + ": " + error.message());
  return std::make_unique<Database>(
      Engine::Sqlite,
      [location] { return std::make_unique<SqliteConnection>(location, kSqliteBusyTimeoutMs); },
      maxConnections);
}

std::unique_ptr<Store> OpenStore(const std::string& location, size_t maxConnections) {
  return std::make_unique<Store>(OpenDatabase(location, maxConnections));
}

}  // namespace backend
