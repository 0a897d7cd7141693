/*
 * Posts one play reward claim from a routine and keeps at it until the outcome is final. Create
 * stores the form and delays on a fresh persistent object, Begin starts Run, and Run leaves its
 * outcome in reply_ or refusedStatus_ before it raises answered. The object goes right after that
 * event, so listeners should take what they need while it runs.
 */
#include "game/match/RewardClaim.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/account/backend/BackendReply.h"
#include "game/match/PlayTimeController.h"

namespace game {

RewardClaim::Response RewardClaim::Response::FromJson(const nlohmann::json& object) {
  Response record;
  ReadField(object, "success", record.success);
  ReadField(object, "message", record.message);
  ReadField(object, "golds_before", record.golds_before);
  ReadField(object, "golds_after", record.golds_after);
  return record;
}

engine::Ref<RewardClaim> RewardClaim::Create(engine::App& app, int position, bool customMaps,
                                             Delays delays) {
  engine::GameObject& holder = app.CreateObject(kObjectName);
  app.DontDestroyOnLoad(holder);
  auto& claim = holder.AddComponent<RewardClaim>();
  claim.form_ = {{"position", std::to_string(position)},
                 {"map_mode", customMaps ? "custom" : "normal"}};
  claim.delays_ = delays;
  return claim.RefTo<RewardClaim>();
}

engine::Ref<RewardClaim> RewardClaim::Send(engine::App& app, int position, bool customMaps,
                                           Delays delays) {
  auto claim = Create(app, position, customMaps, delays);
  if (RewardClaim* created = claim.Get()) created->Begin();
  return claim;
}

void RewardClaim::Begin() {
  // attempts_ stays above zero once the first request has been made, so a second Begin cannot
  // start another claim even after the routine has ended.
  if (run_ || attempts_ > 0) return;
  run_ = StartRoutine(Run(form_, delays_));
}

engine::Routine RewardClaim::Run(FormFields form, Delays delays) {
  // A negative first delay counts as zero, and since doubling zero gives zero, the waits then stay
  // at zero.
  double delay = std::max(0.0, delays.firstSeconds);
  for (;;) {
    ++attempts_;
    MatchBackend::Request request;
    request.path = kPath;
    request.fields = form;
    // Fresh for every attempt: a seed is only good for a few minutes.
    request.headers = {{"seed", PlayTimeController::CalculateSeed(app())}};
    BackendReply reply = MatchBackend::Of(app()).Send(std::move(request));
    const engine::HttpResponse& response = co_await reply;
    auto body = HandleReply(app().log(), engine::HttpMethod::Post, response);
    if (!response.Failed()) {
      reply_ = body ? Response::FromJson(*body) : Response{};
      break;
    }
    if (!response.transportFailed && response.status < 500) {
      refusedStatus_ = response.status;
      app().log().Warning(std::string("play reward refused with status ") +
                          std::to_string(response.status) + "; not sent again");
      break;
    }
    retrying.Invoke();
    co_await engine::Seconds{delay};
    // The default delays give waits of 1, 2, 4, 8, 16, 30 and again 30 seconds. The cap is at
    // least firstSeconds, so a first delay above maxSeconds is not shortened.
    delay = std::min(delay * 2.0, std::max(delays.maxSeconds, delays.firstSeconds));
  }
  answered.Invoke(*this);
  app().Destroy(gameObject());
}

}  // namespace game
