#pragma once

#include <cstdint>

#include "backend/store/Database.h"

namespace backend {

struct PlayTimeRecord {
  int64_t minutes = 0;
  int64_t lastReportAt = 0;
};

// Minutes of play per account, counted from the game's once-a-minute reports. Times are Unix
// seconds.
class PlayTimeStore {
 public:
  explicit PlayTimeStore(Database& database) : database_(database) {}

  // Adds one minute of play unless the last counted report is less than minIntervalSeconds
  // old; true when the minute was counted. Check and write are one statement, so two reports
  // racing each other count once.
  bool RecordMinute(int64_t userId, int64_t now, int64_t minIntervalSeconds);
  PlayTimeRecord Get(int64_t userId);

 private:
  Database& database_;
};

}  // namespace backend
