#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/partyrun/ScreenClient.h"
#include "engine/core/Ref.h"
#include "engine/http/HttpHandle.h"

namespace engine {
class App;
}
namespace game {
class RunTimeManager;
}

namespace partyrun {

// The game playing itself through its real screens, as a player would: it signs in on
// "AuthUser" (registering the account when no account has the name), in the "Lobby" searches a
// random match, creates a private room and starts it once the players it waits for are in, or
// joins a room by its code; its own character runs every round under the bots' driver; it goes
// on from the podium to "Result" and back to "Lobby", and is done. Every press goes through the
// screens' event routing (ScreenClient); what it reads of the match (the lists, the podium, the
// place) it only reads.
//
// Output: one JSON line per scene entered ({"event":"scene","scene","time",...}), one per round
// settled ({"event":"round",...}) and a last {"event":"match",...} line with the match's names,
// the rounds' lists, podium, winner, its own place and the balances before and after. A failure
// (refused password, unreachable server, a stage that does not end in time) is a message and
// exit status 1.
class AutoPlayer {
 public:
  struct Options {
    std::string user;
    std::string password;
    std::string email;  // for registering; default USER@example.com
    // Empty: a random match; "create": a private room of one's own; anything else: its code.
    std::string room;
    // In a room of one's own, START is pressed once this many players (oneself counted) are in.
    int waitPlayers = 1;
    // A scene (or a wait in one) lasting longer than this is a stuck stage.
    double stageSeconds = 240.0;
  };

  AutoPlayer(engine::App& app, Options options, std::ostream& out, std::ostream& err);
  ~AutoPlayer();
  AutoPlayer(const AutoPlayer&) = delete;
  AutoPlayer& operator=(const AutoPlayer&) = delete;

  // Called once a frame, after the frame ran.
  void Step();
  bool Done() const { return exitCode_.has_value(); }
  int ExitCode() const { return exitCode_.value_or(1); }
  // Stops with a failure from outside (a stop signal).
  void Fail(const std::string& message);

 private:
  enum class Auth { Start, SigningIn, Registering, SigningInAgain, Done };
  enum class Lobby { Arrive, ReadBalances, Choose, Creating, Joining, Waiting, Leaving };

  void EnterScene(const std::string& scene);
  void StepAuth();
  void StepLobby();
  // The room joined or created, once known (its panel, or the connection's room): printed.
  bool NoteRoom();
  void StepMap();
  void StepWinner();
  void StepResult();
  // True once the stats request, sent on first call, has answered into `balances`.
  bool ReadBalances(nlohmann::ordered_json& balances);
  // Clicks the button once the screens' driver is idle, and again a while later when the screen
  // has not moved on, as a player would.
  void Press(const char* button);
  void Finish();
  double Now() const;
  double InScene() const { return Now() - sceneSince_; }
  void Print(nlohmann::ordered_json line);
  std::string Warning() const;

  engine::App& app_;
  Options options_;
  std::ostream& out_;
  std::ostream& err_;
  ScreenClient screens_;
  std::optional<int> exitCode_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  std::string scene_;
  double sceneSince_ = 0.0;
  double lastPress_ = -1.0;
  Auth auth_ = Auth::Start;
  int signInVisits_ = 0;
  std::string warningSeen_;
  Lobby lobby_ = Lobby::Arrive;
  std::optional<engine::HttpHandle> stats_;
  std::set<std::string> mapScenes_;
  bool matchBegun_ = false;
  bool piloted_ = false;
  bool podiumRead_ = false;
  bool resultsSeen_ = false;
  // The match state whose settled rounds are listened to.
  engine::Ref<game::RunTimeManager> listened_;
  int roundsListener_ = 0;
  std::string roomCode_;

  nlohmann::ordered_json balancesBefore_;
  nlohmann::ordered_json balancesAfter_;
  nlohmann::ordered_json names_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json rounds_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json podium_ = nlohmann::ordered_json::array();
  std::string winner_;
  int place_ = -1;
  int realPlayers_ = 0;
  bool customMaps_ = false;
};

}  // namespace partyrun
