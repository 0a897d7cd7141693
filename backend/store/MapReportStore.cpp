/*
 * Appends reports of played and finished maps to two tables and reads them back per account. Each
 * method is a single statement on a leased connection, and a finish is not matched to a play.
 */
#include "backend/store/MapReportStore.h"

namespace backend {

void MapReportStore::RecordPlay(int64_t userId, std::string_view mapName, int64_t now) {
  database_.Run([&](Connection& c) {
    c.Execute("INSERT INTO map_plays (user_id, map_name, played_at) VALUES ($1, $2, $3)",
              {userId, mapName, now});
  });
}

void MapReportStore::RecordFinish(int64_t userId, std::string_view mapName, int64_t result,
                                  int64_t now) {
  database_.Run([&](Connection& c) {
    c.Execute(
        "INSERT INTO map_finishes (user_id, map_name, result, finished_at) VALUES ($1, $2, $3, $4)",
        {userId, mapName, result, now});
  });
}

// Sorted by id rather than by time, as times are whole seconds and two reports can share one. An
// account without reports gets an empty list.
std::vector<MapPlayRecord> MapReportStore::Plays(int64_t userId) {
  return database_.Run([&](Connection& c) {
    std::vector<MapPlayRecord> plays;
    for (const Row& row :
         c.Query("SELECT map_name, played_at FROM map_plays WHERE user_id = $1 ORDER BY id",
                 {userId})) {
      plays.push_back({row.Text(0), row.Int(1)});
    }
    return plays;
  });
}

std::vector<MapFinishRecord> MapReportStore::Finishes(int64_t userId) {
  return database_.Run([&](Connection& c) {
    std::vector<MapFinishRecord> finishes;
    // The column order here has to match the indexes read below: 0 is the map, 1 the result, 2 the
    // time.
    for (const Row& row : c.Query("SELECT map_name, result, finished_at FROM map_finishes WHERE "
                                  "user_id = $1 ORDER BY id",
                                  {userId})) {
      finishes.push_back({row.Text(0), row.Int(1), row.Int(2)});
    }
    return finishes;
  });
}

}  // namespace backend
