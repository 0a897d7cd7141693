#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// A database fault (connection lost, disk full, schema newer than this program). The HTTP
// layer answers it with a 500; it never carries outside input back to the client.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UserRecord {
  int64_t id = 0;
  std::string username;
  std::string email;
  std::string passwordHash;
  int64_t createdAt = 0;
};

struct SessionRecord {
  int64_t userId = 0;
  std::string kind;
  int64_t expiresAt = 0;
};

struct MapPlayRecord {
  std::string mapName;
  int64_t playedAt = 0;
};

struct MapFinishRecord {
  std::string mapName;
  int64_t result = 0;
  int64_t finishedAt = 0;
};

struct PlayTimeRecord {
  int64_t minutes = 0;
  int64_t lastReportAt = 0;
};

// Everything the service keeps. Times are Unix seconds. Every method is safe to call from
// several request threads at once; every write is committed before it returns.
class Store {
 public:
  virtual ~Store() = default;

  // The newest schema migration applied; the constructor of each store applies all of them.
  virtual int SchemaVersion() = 0;

  // Empty when the user name is taken (compared without regard to ASCII case).
  virtual std::optional<int64_t> CreateUser(std::string_view username, std::string_view email,
                                            std::string_view passwordHash, int64_t now) = 0;
  virtual std::optional<UserRecord> FindUserById(int64_t id) = 0;
  virtual std::optional<UserRecord> FindUserByName(std::string_view username) = 0;

  // Sessions are kept by a hash of their token, never the token itself.
  virtual void CreateSession(std::string_view tokenHash, int64_t userId, std::string_view kind,
                             int64_t now, int64_t expiresAt) = 0;
  // Empty when unknown or expired at `now`.
  virtual std::optional<SessionRecord> FindSession(std::string_view tokenHash, int64_t now) = 0;
  virtual void DeleteSession(std::string_view tokenHash) = 0;
  // The account of a live session, in one look-up.
  virtual std::optional<UserRecord> FindSessionUser(std::string_view tokenHash, int64_t now) = 0;

  virtual void RecordMapPlay(int64_t userId, std::string_view mapName, int64_t now) = 0;
  virtual void RecordMapFinish(int64_t userId, std::string_view mapName, int64_t result,
                               int64_t now) = 0;
  // Adds one minute of play unless the last counted report is less than minIntervalSeconds
  // old; true when the minute was counted. Check and write are one statement, so two reports
  // racing each other count once.
  virtual bool RecordPlayMinute(int64_t userId, int64_t now, int64_t minIntervalSeconds) = 0;

  virtual std::vector<MapPlayRecord> MapPlays(int64_t userId) = 0;
  virtual std::vector<MapFinishRecord> MapFinishes(int64_t userId) = 0;
  virtual PlayTimeRecord PlayTime(int64_t userId) = 0;
};

// Lower-cased ASCII letters: the key under which user names are unique.
std::string UsernameKey(std::string_view username);

}  // namespace backend
