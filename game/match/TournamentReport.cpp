/*
 * Posts a tournament's final form to the backend and keeps trying while the failure looks
 * temporary. Send creates the holder object and starts Run, which loops over post, reply and delay
 * until it gets a success or a refusal, then destroys the holder and with it this component.
 */
#include "game/match/TournamentReport.h"

#include <algorithm>
#include <ctime>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/account/backend/BackendReply.h"

namespace game {

namespace {

bool WorthRetrying(const engine::HttpResponse& response) {
  return response.transportFailed || response.status >= 500;
}

// The decimal point stops the trimming, so whole tens keep their zeros: 10.000000 becomes "10."
// and then "10", while 2.500000 becomes "2.5".
std::string SecondsText(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

engine::Ref<TournamentReport> TournamentReport::Send(engine::App& app, int32_t tournamentId,
                                                     FormFields form, Delays delays) {
  engine::GameObject& holder = app.CreateObject(kObjectName);
  app.DontDestroyOnLoad(holder);
  auto& report = holder.AddComponent<TournamentReport>();
  // The path has to be set before the routine starts, because Run posts to it.
  report.path_ = kPathPrefix + std::to_string(tournamentId);
  report.run_ = report.StartRoutine(report.Run(std::move(form), delays));
  return report.RefTo<TournamentReport>();
}

std::string TournamentReport::FormatUtc(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

engine::Routine TournamentReport::Run(FormFields form, Delays delays) {
  double delay = std::max(0.0, delays.firstSeconds);
  for (;;) {
    BackendReply reply = MatchBackend::Of(app()).PostForm(path_, form);
    const engine::HttpResponse& response = co_await reply;
    HandleReply(app().log(), engine::HttpMethod::Post, response);
    if (!response.Failed()) break;
    if (!WorthRetrying(response)) {
      app().log().Warning("tournament result " + path_ + " refused with status " +
                          std::to_string(response.status) + "; not sent again");
      break;
    }
    app().log().Info("tournament result " + path_ + " sent again in " + SecondsText(delay) + " s");
    co_await engine::Seconds{delay};
    // The defaults wait 2, 4, 8, 16, 32 and then 60 seconds each time. Taking the larger limit
    // keeps a first delay above the maximum from being shortened.
    delay = std::min(delay * 2.0, std::max(delays.maxSeconds, delays.firstSeconds));
  }
  app().Destroy(gameObject());
}

}  // namespace game
