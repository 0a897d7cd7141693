/*
 * Plays a whole match unattended by working the game's own screens, from sign-in to the balances
 * after the reward. Step is called repeatedly and never waits: each call pumps the screens,
 * notices a change of scene and lets the handler of the current scene do what it can. auth_ and
 * lobby_ remember how far sign-in and lobby have come, while the match flags tell the first lobby
 * visit from the last. Events go out as JSON lines. Fail ends the run with exit code 1, and Finish
 * prints the collected record and sets 0.
 */
#include "apps/partyrun/AutoPlayer.h"

#include <cmath>
#include <ostream>
#include <utility>

#include "apps/partyrun/Podium.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendReply.h"
#include "game/lobby/RoomPlayerList.h"
#include "game/match/MapData.h"
#include "game/match/ResultManager.h"
#include "game/match/RunTimeManager.h"
#include "game/match/WinManager.h"
#include "game/player/BotController.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace partyrun {

namespace {

constexpr const char* kAuthScene = "AuthUser";
constexpr const char* kLobbyScene = "Lobby";
constexpr const char* kQualificationScene = game::RunTimeManager::kNextRoundScene;
constexpr const char* kWinnerScene = game::RunTimeManager::kFinalScene;
constexpr const char* kResultScene = game::WinManager::kResultScene;

// These paths name objects in the scenes' hierarchies, and both reading text and clicking go
// through them; renaming an object in a scene means changing its path here.
constexpr const char* kWarning = "Canvas/WarningPanel/WarningMessage";
constexpr const char* kStatus = "Canvas/Card/Status";
constexpr const char* kProfile = "Canvas/ProfileName";
constexpr const char* kNotice = "Canvas/MainPanel/Notice";
constexpr const char* kRoomCode = "Canvas/RoomPanel/RoomCode";
constexpr const char* kStart = "Canvas/RoomPanel/StartButton";
constexpr const char* kSearch = "Canvas/MainPanel/SearchButton";
constexpr const char* kContinue = "Canvas/ContinueButton";
constexpr const char* kLeave = "Canvas/LeaveButton";

// What the sign-in screen says.
constexpr const char* kWrongLogin = "Wrong Password/Username";
// The sign-in texts are compared whole, so a changed word on the screen would leave the sign-in
// steps waiting until their time runs out.
constexpr const char* kCreated = "Account Created!";
constexpr const char* kOffline = "No internet connection!";
// Looked for inside the lobby's notice and not on the sign-in screen; it may be part of a longer
// text.
constexpr const char* kNoSuchRoom = "No room has that code";

// A button pressed again after this long when the screen has not moved on, as a player would.
constexpr double kPressAgainSeconds = 1.0;
// How often the sign-in screen may come back before the run gives up.
constexpr int kMostSignInVisits = 3;
// The results are read once their screen has set itself up.
constexpr double kResultSettleSeconds = 0.5;
// The podium is looked at once its finalists have taken their places.
constexpr double kPodiumSeconds = 1.0;

// Rounds to hundredths for the printed times: 12.3456 becomes 1234.56, then 1235, then 12.35.
double Rounded(double seconds) {
  return std::round(seconds * 100.0) / 100.0;
}

}  // namespace

AutoPlayer::AutoPlayer(engine::App& app, Options options, std::ostream& out, std::ostream& err)
    : app_(app), options_(std::move(options)), out_(out), err_(err), screens_(app, out) {
  if (options_.email.empty()) options_.email = options_.user + "@example.com";
  // An error seen by the screens ends the run through Fail. The callback holds this object's
  // address, so the object must stay where it is while screens_ is in use.
  screens_.errorSeen = [this](const std::string& message) { Fail(message); };
}

AutoPlayer::~AutoPlayer() {
  // The listener captures this object, so it is taken off while the match state still exists; a
  // null from Get means there is nothing left to detach from.
  if (auto* match = listened_.Get()) match->roundRecorded.RemoveListener(roundsListener_);
}

double AutoPlayer::Now() const {
  // The steady clock is unaffected by changes to the system time, which would otherwise upset the
  // time limits and press intervals.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void AutoPlayer::Print(nlohmann::ordered_json line) {
  // Each event is one compact line, and endl flushes it, so a program reading the output sees it
  // as it happens.
  out_ << line.dump() << std::endl;
}

std::string AutoPlayer::Warning() const {
  return screens_.TextAt(kWarning);
}

void AutoPlayer::Fail(const std::string& message) {
  // The first outcome stands: later errors are often consequences of the first and would hide the
  // cause.
  if (exitCode_) return;
  err_ << "partyrun: " << message << "\n" << std::flush;
  exitCode_ = 1;
}

// Advances the run by at most a small step. The exit code is tested again after Pump and after
// EnterScene, since either can fail the run and the rest must then not act.
void AutoPlayer::Step() {
  if (exitCode_) return;
  screens_.Pump();
  if (exitCode_) return;
  const std::string& scene = app_.scenes().activeSceneName();
  // A scene counts as entered only when loading has ended, so the handlers do not look for objects
  // in a half-loaded one.
  if (!app_.scenes().loading() && scene != scene_) EnterScene(scene);
  if (exitCode_) return;
  // Before the lobby the run's own time counts too: sign-in can bounce between scenes.
  bool early = auth_ != Auth::Done && Now() > options_.stageSeconds;
  // Two limits share one length. With 60 s, a run that has bounced between scenes fails at 61 s
  // without a lobby, even if its latest scene is only 11 s old; after the lobby, only the time in
  // the current scene counts.
  if (early || InScene() > options_.stageSeconds) {
    std::string seconds = std::to_string(static_cast<int>(options_.stageSeconds)) + " s";
    // The failure message quotes what the screen shows, the status text first and the sign-in
    // warning if that is empty.
    std::string shown = screens_.TextAt(kStatus);
    if (shown.empty()) shown = Warning();
    Fail((early ? "no lobby after " + seconds + ", in scene \"" + scene_ + "\""
                : "stuck in scene \"" + scene_ + "\" for " + seconds) +
         (shown.empty() ? std::string() : " (it shows \"" + shown + "\")"));
    return;
  }
  if (scene_ == kAuthScene) return StepAuth();
  if (scene_ == kLobbyScene) return StepLobby();
  if (scene_ == kWinnerScene) return StepWinner();
  if (scene_ == kResultScene) return StepResult();
  // A scene with no handler, such as the one between rounds, is simply waited out under the limit
  // above. The map names are known only after EnterScene has met a match state.
  if (mapScenes_.count(scene_)) return StepMap();
}

// Starts the bookkeeping of a new scene, updates the run's progress and prints one "scene" line. A
// scene that shows the run has gone wrong fails before that line is printed.
void AutoPlayer::EnterScene(const std::string& scene) {
  scene_ = scene;
  sceneSince_ = Now();
  // A negative time means no button has been pressed here yet, so the first Press need not wait
  // out the interval.
  lastPress_ = -1.0;
  // Each map brings a new character, which has to be handed over again.
  piloted_ = false;
  nlohmann::ordered_json line{{"event", "scene"}, {"scene", scene}, {"time", Rounded(Now())}};
  game::RunTimeManager* match = game::RunTimeManager::Instance();
  // The map names are collected once, from the first match state that offers them, and then kept.
  if (match && mapScenes_.empty()) {
    for (const auto& record : match->GetAllMapsData()) mapScenes_.insert(record.mapName);
  }
  // If the match state has been replaced, the listener moves to the new one. Comparing first keeps
  // a second listener off the same object, which would record each round twice.
  if (match && listened_.Get() != match) {
    if (auto* old = listened_.Get()) old->roundRecorded.RemoveListener(roundsListener_);
    listened_ = match->RefTo<game::RunTimeManager>();
    roundsListener_ = match->roundRecorded.AddListener([this](const game::RoundResult& result) {
      auto round = result.ToJson();
      round["time"] = Rounded(Now());
      // Stored for the final record as well as printed; the length of this list also gives the
      // number of the round being played.
      rounds_.push_back(round);
      nlohmann::ordered_json printed{{"event", "round"}};
      printed.update(round);
      Print(printed);
    });
  }
  // Signing in that keeps coming back to its screen (a stored session the backend will not
  // serve, say) goes nowhere.
  if (scene == kAuthScene && ++signInVisits_ > kMostSignInVisits) {
    // The counter rises only on entering the sign-in scene: visits one to three pass, and the
    // fourth fails here.
    return Fail("signing in keeps returning to \"" + scene + "\" (" +
                std::to_string(kMostSignInVisits) + " times)");
  }
  if (scene == kLobbyScene) {
    // StepResult sets resultsSeen_, so a return to the lobby without it means the match broke off.
    if (matchBegun_ && !resultsSeen_) return Fail("the match ended without its results");
    // The lobby again before the match: the room was lost (its connection dropped).
    if (!matchBegun_ && lobby_ != Lobby::Arrive && lobby_ != Lobby::ReadBalances) {
      return Fail("back in the lobby before the match began; the room " +
                  (roomCode_.empty() ? std::string("searched") : roomCode_) + " was lost");
    }
    // Both lobby visits start in this state; resultsSeen_ later decides whether the visit opens
    // the match or closes the run.
    lobby_ = Lobby::Arrive;
  } else if (scene == game::RunTimeManager::kNoQualifierScene) {
    // A room's START can come before its panel has been read.
    if (!matchBegun_ && !options_.room.empty() && roomCode_.empty()) NoteRoom();
    matchBegun_ = true;
  } else if (mapScenes_.count(scene) && match) {
    // The line-up is taken from the first map and not overwritten by later ones, so the final
    // record holds the names the match began with.
    if (rounds_.empty() && names_.empty()) {
      for (const auto& name : match->currentNames()) names_.push_back(name);
      realPlayers_ = match->GetRealPlayersInMatch();
      customMaps_ = match->customMaps;
    }
    line["map"] = scene;
    // Rounds already recorded plus the one now starting: after two results the next map is round
    // 3.
    line["round"] = rounds_.size() + 1;
    line["players"] = match->currentNames().size();
  } else if (scene == kQualificationScene && !rounds_.empty()) {
    line["qualified"] = rounds_.back()["qualified"];
  }
  Print(line);
}

// Reads the outcome of sign-in from the warning text. A warning can stay on screen after the next
// command is sent, so only a change from the last text seen counts as an answer: the old
// wrong-login text is not mistaken for the reply to the registration.
void AutoPlayer::StepAuth() {
  // Nothing is judged while commands are still being carried out; the warning could belong to the
  // step before.
  if (!screens_.Idle()) return;
  std::string warning = Warning();
  bool changed = warning != warningSeen_;
  warningSeen_ = warning;
  // Checked before the state, so a lost connection ends the run at whichever stage of signing in
  // it appears.
  if (changed && warning == kOffline) {
    return Fail("cannot reach the backend at " + app_.settings().GetString("backend.baseUrl"));
  }
  switch (auth_) {
    case Auth::Start:
      screens_.Run("signin " + options_.user + " " + options_.password);
      // The state moves on together with the command, so the command is sent once and later steps
      // only watch for the reply.
      auth_ = Auth::SigningIn;
      return;
    case Auth::SigningIn:
      // A successful sign-in has no case here: it shows as the lobby scene, where StepLobby sets
      // Done.
      if (!changed || warning != kWrongLogin) return;
      // No account by that name, or another password: registering tells which.
      screens_.Run("register " + options_.user + " " + options_.email + " " + options_.password);
      auth_ = Auth::Registering;
      return;
    case Auth::Registering:
      // A warning that has merely been cleared is a change too, but not an answer.
      if (!changed || warning.empty()) return;
      if (warning != kCreated) {
        // A registration refused after a refused sign-in is taken to mean that the account exists
        // under another password.
        return Fail("the password of " + options_.user + " is wrong (registering says \"" +
                    warning + "\")");
      }
      screens_.Run("signin " + options_.user + " " + options_.password);
      auth_ = Auth::SigningInAgain;
      return;
    case Auth::SigningInAgain:
      if (changed && warning == kWrongLogin) {
        return Fail("the new account " + options_.user + " cannot sign in");
      }
      return;
    case Auth::Done:
      return;
  }
}

// Spread over several steps: the first call sends the request, later ones return false until the
// reply is in. False also stands for a failure, which has already gone through Fail, so callers
// simply return and try again on the next step.
bool AutoPlayer::ReadBalances(nlohmann::ordered_json& balances) {
  if (!stats_) stats_ = game::BackendClient::Of(app_).Get("/api/user/stats");
  if (!stats_->IsDone()) return false;
  engine::HttpHandle handle = std::move(*stats_);
  // The handle is moved out and the member cleared, so the reading after the match sends a new
  // request and does not reuse the first reply.
  stats_.reset();
  const engine::HttpResponse& response = handle.Result();
  auto body = game::HandleReply(app_.log(), engine::HttpMethod::Get, response);
  // A reply without a body, or one whose "success" is missing or false, is a failure; the message
  // comes from the body if there is one, else from the HTTP error.
  if (!body || !body->value("success", false)) {
    Fail("the backend did not give the balances: " +
         (body ? body->value("message", std::string("refused")) : response.error));
    return false;
  }
  int64_t golds = 0;
  int64_t crowns = 0;
  game::ReadField(*body, "golds", golds);
  game::ReadField(*body, "crown", crowns);
  balances = {{"golds", golds}, {"crown", crowns}};
  return true;
}

// Takes the code from the room panel, or the connected room's name while the panel is empty. A
// joined room must match the code asked for, whereas with "create" whatever code appears is
// accepted. False means not yet, and the caller may ask again.
bool AutoPlayer::NoteRoom() {
  std::string code = screens_.TextAt(kRoomCode);
  auto* network = app_.Service<net::NetworkService>();
  const net::CurrentRoomState* room = network ? network->client().CurrentRoom() : nullptr;
  if (code.empty() && room) code = room->name;
  if (code.empty() || (options_.room != "create" && code != options_.room)) return false;
  roomCode_ = code;
  Print({{"event", "room"}, {"room", code}, {"time", Rounded(Now())}});
  return true;
}

// A state machine run one state per step. A state that is not finished returns without changing
// lobby_, so the same check is made again on the next step.
void AutoPlayer::StepLobby() {
  auto* network = app_.Service<net::NetworkService>();
  bool ready = network && network->client().IsConnectedAndReady();
  switch (lobby_) {
    case Lobby::Arrive:
      // The lobby is there once it shows who is signed in and its connection is up.
      if (!ready || screens_.TextAt(kProfile) != options_.user) return;
      // Ends the limit on the run's total time; from here Step measures only the time in each
      // scene.
      auth_ = Auth::Done;
      lobby_ = resultsSeen_ ? Lobby::Leaving : Lobby::ReadBalances;
      return;
    case Lobby::ReadBalances:
      // Read before a room is chosen, so the first balances cannot include anything earned in this
      // match.
      if (!ReadBalances(balancesBefore_)) return;
      lobby_ = Lobby::Choose;
      return;
    case Lobby::Choose:
      if (options_.room.empty()) {
        screens_.Run(std::string("click ") + kSearch);
        // A searched room has no code to wait for, so this goes straight to Waiting and roomCode_
        // stays empty.
        lobby_ = Lobby::Waiting;
      } else if (options_.room == "create") {
        screens_.Run("create");
        lobby_ = Lobby::Creating;
      } else {
        screens_.Run("join " + options_.room);
        lobby_ = Lobby::Joining;
      }
      return;
    case Lobby::Creating:
    case Lobby::Joining: {
      // Looked at before NoteRoom, so a wrong code fails at once and does not use up the stage's
      // time.
      if (screens_.TextAt(kNotice).find(kNoSuchRoom) != std::string::npos) {
        return Fail("no room has the code " + options_.room);
      }
      if (!NoteRoom()) return;
      lobby_ = Lobby::Waiting;
      return;
    }
    case Lobby::Waiting: {
      // Only the peer that created the room starts it; the others stay here until the scene
      // changes.
      if (options_.room != "create") return;
      auto* list = app_.FindObjectOfType<game::RoomPlayerList>();
      // Players are counted by the rows the room's list shows, so the start waits until at least
      // waitPlayers of them are visible.
      if (!list || static_cast<int>(list->RowTexts().size()) < options_.waitPlayers) return;
      // The state stays Waiting, so the button is pressed again at intervals until the match's
      // first scene appears.
      Press(kStart);
      return;
    }
    case Lobby::Leaving:
      if (!ReadBalances(balancesAfter_)) return;
      Finish();
      return;
  }
}

// Hands this peer's own character to the bots' driver once it is in the scene.
void AutoPlayer::StepMap() {
  // Once the character has been handed over, the rest of the map needs nothing from here; until
  // then each step searches again, as the character may not have spawned yet.
  if (piloted_) return;
  game::RunTimeManager* match = game::RunTimeManager::Instance();
  if (!match) return;
  for (engine::GameObject* character : app_.FindObjectsWithTag("Player")) {
    const auto* tag = character->GetComponent<game::NameTag>();
    const auto* view = character->GetComponent<net::NetworkView>();
    auto* movement = character->GetComponent<game::PlayerMovement>();
    // The character must bear the local nickname, belong to this peer, have a movement component
    // and not be a bot already. The match also holds other players' characters and bots, which
    // have to be left alone.
    if (!tag || tag->text != match->LocalNickname() || !view || !view->IsMine() || !movement ||
        movement->isBot) {
      continue;
    }
    // The difficulty is set first, so it is in place when SetUpBot receives the movement.
    movement->botDificulty = game::BotController::BotDificulty::Hard;
    game::BotController::SetUpBot(*movement, true);
    piloted_ = true;
    return;
  }
}

// Reads the podium once, then keeps pressing the continue button until the scene changes.
void AutoPlayer::StepWinner() {
  if (!podiumRead_) {
    if (InScene() < kPodiumSeconds) return;
    auto* win = app_.FindObjectOfType<game::WinManager>();
    if (!win) return;
    game::Podium podium = game::Podium::Read(*win);
    // Empty places mean the finalists are not standing yet, so the next step looks again. Once
    // there are places, exactly one crown is required: none or two fail the run at once.
    if (podium.places.empty()) return;
    if (podium.crowned.size() != 1) {
      return Fail(std::to_string(podium.crowned.size()) + " characters wear the crown");
    }
    podiumRead_ = true;
    // Kept as copies because the final record is printed in the lobby, when the podium scene is
    // gone.
    podium_ = podium.places;
    winner_ = podium.crowned.front();
    Print(
        {{"event", "podium"}, {"podium", podium_}, {"winner", winner_}, {"time", Rounded(Now())}});
  }
  Press(kContinue);
}

// The place is read once the screen has set itself up; the screen is left once its reward has
// been collected, so the balances read in the lobby hold it.
void AutoPlayer::StepResult() {
  auto* results = app_.FindObjectOfType<game::ResultManager>();
  // The screen works the place out as it starts, a frame or more after its scene is in.
  if (!results || InScene() < kResultSettleSeconds) return;
  if (!resultsSeen_) {
    // This flag is what lets EnterScene accept the coming lobby as the end of the match and sends
    // that visit to Leaving.
    resultsSeen_ = true;
    place_ = results->position();
    Print({{"event", "place"}, {"place", place_}, {"time", Rounded(Now())}});
  }
  // A placed player, say third, stays until the reward is collected; a place of 0 or below has
  // none to wait for and leaves directly.
  if (place_ > 0 && !results->rewardCollected) return;
  Press(kLeave);
}

// Clicks a button at most once per interval: after a press at 10.0 s a call at 10.6 s does
// nothing, and one at 11.0 s presses again. Callers can therefore call it on every step until the
// scene changes.
void AutoPlayer::Press(const char* button) {
  if (!screens_.Idle() || (lastPress_ >= 0.0 && Now() - lastPress_ < kPressAgainSeconds)) return;
  lastPress_ = Now();
  screens_.Run(std::string("click ") + button);
}

// Reached only after the second balances have arrived, so the record holds both readings. A room
// found by searching is reported with an empty code.
void AutoPlayer::Finish() {
  Print({{"event", "match"},
         {"user", options_.user},
         {"room", roomCode_},
         {"names", names_},
         {"real_players", realPlayers_},
         {"custom_maps", customMaps_},
         {"rounds", rounds_},
         {"podium", podium_},
         {"winner", winner_},
         {"place", place_},
         {"balances_before", balancesBefore_},
         {"balances_after", balancesAfter_},
         {"time", Rounded(Now())}});
  exitCode_ = 0;
}

}  // namespace partyrun
