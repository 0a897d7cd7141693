#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/store/Database.h"

namespace backend {

struct MapPlayRecord {
  std::string mapName;
  int64_t playedAt = 0;
};

struct MapFinishRecord {
  std::string mapName;
  int64_t result = 0;
  int64_t finishedAt = 0;
};

// What the game reports about the maps an account played and how each round ended for it,
// kept in the order received. Times are Unix seconds.
class MapReportStore {
 public:
  explicit MapReportStore(Database& database) : database_(database) {}

  void RecordPlay(int64_t userId, std::string_view mapName, int64_t now);
  // A negative result is refused by the schema too (StoreError).
  void RecordFinish(int64_t userId, std::string_view mapName, int64_t result, int64_t now);
  std::vector<MapPlayRecord> Plays(int64_t userId);
  std::vector<MapFinishRecord> Finishes(int64_t userId);

 private:
  Database& database_;
};

}  // namespace backend
