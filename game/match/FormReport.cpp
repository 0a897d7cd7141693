/*
 * Posts a form to the match backend from a routine on a temporary object, so callers neither wait
 * nor keep a handle. Send builds the object and starts Run, which logs the outcome.
 */
#include "game/match/FormReport.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"

namespace game {

void FormReport::Send(engine::App& app, std::string path, FormFields fields) {
  engine::GameObject& holder = app.CreateObject(kObjectName);
  app.DontDestroyOnLoad(holder);
  auto& report = holder.AddComponent<FormReport>();
  report.run_ = report.StartRoutine(report.Run(std::move(path), std::move(fields)));
}

void FormReport::SendGameStart(engine::App& app, int players, bool customMaps) {
  Send(app, kGameStartPath,
       {{"players", std::to_string(players)}, {"map_mode", customMaps ? "random" : "normal"}});
}

engine::Routine FormReport::Run(std::string path, FormFields fields) {
  BackendReply reply = MatchBackend::Of(app()).PostForm(path, std::move(fields));
  const engine::HttpResponse& response = co_await reply;
  if (response.Failed()) {
    app().log().Error("Error: " + response.error);
  } else {
    app().log().Info(kDoneLine);
  }
  // Reached on success and failure alike; scene loads do not remove the holder, so it would
  // otherwise stay.
  app().Destroy(gameObject());
}

}  // namespace game
