#pragma once

#include <memory>
#include <string>

#include "backend/store/ConnectionPool.h"
#include "backend/store/Store.h"

namespace backend {

// PostgreSQL through libpq: a pool of connections, every statement sent with its values as
// parameters, migrations under an advisory lock so several instances starting at once apply
// each step once. Stateless between requests, so instances scale out behind a load balancer.
class PostgresStore : public Store {
 public:
  struct Options {
    std::string url;  // postgres:// or postgresql:// connection URI
    size_t maxConnections = 16;
  };

  // Connects and applies the schema migrations. Throws StoreError.
  explicit PostgresStore(Options options);
  ~PostgresStore() override;

  int SchemaVersion() override;
  std::optional<int64_t> CreateUser(std::string_view username, std::string_view email,
                                    std::string_view passwordHash, int64_t now) override;
  std::optional<UserRecord> FindUserById(int64_t id) override;
  std::optional<UserRecord> FindUserByName(std::string_view username) override;
  void CreateSession(std::string_view tokenHash, int64_t userId, std::string_view kind, int64_t now,
                     int64_t expiresAt) override;
  std::optional<SessionRecord> FindSession(std::string_view tokenHash, int64_t now) override;
  void DeleteSession(std::string_view tokenHash) override;
  std::optional<UserRecord> FindSessionUser(std::string_view tokenHash, int64_t now) override;
  void RecordMapPlay(int64_t userId, std::string_view mapName, int64_t now) override;
  void RecordMapFinish(int64_t userId, std::string_view mapName, int64_t result,
                       int64_t now) override;
  bool RecordPlayMinute(int64_t userId, int64_t now, int64_t minIntervalSeconds) override;
  std::vector<MapPlayRecord> MapPlays(int64_t userId) override;
  std::vector<MapFinishRecord> MapFinishes(int64_t userId) override;
  PlayTimeRecord PlayTime(int64_t userId) override;

  class Connection;

 private:
  void Migrate();

  Options options_;
  ConnectionPool<Connection> pool_;
};

}  // namespace backend
