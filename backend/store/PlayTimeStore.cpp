#include "backend/store/PlayTimeStore.h"

namespace backend {

bool PlayTimeStore::RecordMinute(int64_t userId, int64_t now, int64_t minIntervalSeconds) {
  return database_.Run([&](Connection& c) {
    // A report that is plainly too early is refused on a read, without queueing for the write
    // lock; the conditional write below still settles reports that race each other.
    auto last = c.Query("SELECT last_report_at FROM play_time WHERE user_id = $1", {userId});
    if (!last.empty() && last[0].Int(0) > now - minIntervalSeconds) return false;
    auto counted = c.Query(
        "INSERT INTO play_time (user_id, minutes, last_report_at) VALUES ($1, 1, $2) "
        "ON CONFLICT (user_id) DO UPDATE SET minutes = play_time.minutes + 1, "
        "last_report_at = excluded.last_report_at WHERE play_time.last_report_at <= $3 "
        "RETURNING minutes",
        {userId, now, now - minIntervalSeconds});
    return counted.size() == 1;
  });
}

PlayTimeRecord PlayTimeStore::Get(int64_t userId) {
  return database_.Run([&](Connection& c) {
    auto rows =
        c.Query("SELECT minutes, last_report_at FROM play_time WHERE user_id = $1", {userId});
    if (rows.empty()) return PlayTimeRecord{};
    return PlayTimeRecord{rows[0].Int(0), rows[0].Int(1)};
  });
}

}  // namespace backend
