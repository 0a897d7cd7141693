#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "game/match/MatchBackend.h"

namespace engine {
class App;
}

namespace game {

// A report the backend is told once, with no answer read: the match start and the match end.
// It runs on an object of its own that survives scene loads, so the scene that sent it may go
// at once; it logs "Form upload complete!" when the backend took it, else the error, and then
// removes itself. A failure is not sent again.
class FormReport : public engine::Component {
 public:
  static constexpr const char* kGameStartPath = "/api/user/gamestart";
  static constexpr const char* kGameEndPath = "/api/user/gameend";
  static constexpr const char* kGameCanceledPath = "/api/user/gamecanceled";
  static constexpr const char* kObjectName = "FormReport";
  static constexpr const char* kDoneLine = "Form upload complete!";

  static void Send(engine::App& app, std::string path, FormFields fields);

  // The match start: the room's players (bots not counted), and "random" for a match on the
  // room's own map list, else "normal".
  static void SendGameStart(engine::App& app, int players, bool customMaps);

 private:
  engine::Routine Run(std::string path, FormFields fields);

  engine::RoutineHandle run_;
};

}  // namespace game
