#pragma once

#include <chrono>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/match/MatchBackend.h"

namespace engine {
class App;
}

namespace game {

// Tells the backend how a tournament ended. It runs on an object of its own that survives scene
// loads, so leaving the podium for the results cannot cut it short, and removes itself once the
// backend has answered. A transport failure or a server error (5xx) is sent again after a delay
// that doubles per failure up to a cap; a refusal (any other status from 400) is final, as
// sending the same form again cannot change it.
class TournamentReport : public engine::Component {
 public:
  static constexpr const char* kPathPrefix = "/api/tournaments/complete/";
  static constexpr const char* kObjectName = "TournamentReport";

  struct Delays {
    double firstSeconds = 2.0;
    double maxSeconds = 60.0;
  };

  // Starts the report on a new persistent object; the form is taken as it is now. The handle
  // empties once the backend has answered for good.
  static engine::Ref<TournamentReport> Send(engine::App& app, int32_t tournamentId, FormFields form,
                                            Delays delays);
  // "yyyy-MM-dd HH:mm:ss" in UTC, as the backend reads its time stamps.
  static std::string FormatUtc(std::chrono::system_clock::time_point when);

 private:
  engine::Routine Run(FormFields form, Delays delays);

  std::string path_;
  engine::RoutineHandle run_;
};

}  // namespace game
