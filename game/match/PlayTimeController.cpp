#include "game/match/PlayTimeController.h"

#include <algorithm>
#include <chrono>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Singleton.h"
#include "engine/core/Store.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/BackendConfig.h"
#include "game/account/backend/BackendReply.h"
#include "game/account/backend/SeedBuilder.h"
#include "game/match/MatchBackend.h"

namespace game {

PlayTimeController* PlayTimeController::Instance() {
  return engine::Instance<PlayTimeController>();
}

void PlayTimeController::Awake() {
  if (!engine::ClaimInstance(*this)) return;
  owner_ = true;
  app().DontDestroyOnLoad(gameObject());
}

void PlayTimeController::Start() {
  if (owner_) StartRoutine(Report());
}

std::string PlayTimeController::CalculateSeed(engine::App& app) {
  std::string username = app.store().GetString(AccountKeys::kAccountUsername);
  std::string separator = BackendConfig::From(app.settings()).seedSeparator;
  // The backend's own default, so a settings file without the key still speaks to it.
  if (separator.empty()) separator = kDefaultSeparator;
  // The backend compares the time stamp with its own clock, so this is wall-clock time.
  return SeedBuilder::CalculateSeed(username, separator, std::chrono::system_clock::now());
}

std::string PlayTimeController::CalculateMD5(const std::string& input) {
  return SeedBuilder::CalculateMD5(input);
}

engine::Routine PlayTimeController::Report() {
  for (;;) {
    double sentAt = app().time().time();
    MatchBackend::Request request;
    request.method = engine::HttpMethod::Get;
    request.path = kPath;
    request.headers = {{"seed", CalculateSeed(app())}};
    BackendReply reply = MatchBackend::Of(app()).Send(std::move(request));
    ++reports_;
    const engine::HttpResponse& response = co_await reply;
    // The record is read for its log lines; nothing else depends on it.
    if (auto body = HandleReply(app().log(), engine::HttpMethod::Get, response,
                                engine::LogLevel::Warning)) {
      BackendResponse::FromJson(*body);
    }
    // The period runs from each send, however long the reply took.
    double waited = app().time().time() - sentAt;
    co_await engine::Seconds{std::max(0.0, std::max(1.0, intervalSeconds) - waited)};
  }
}

}  // namespace game
