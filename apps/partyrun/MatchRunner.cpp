/*
 * Plays one whole match in a HeadlessRoom and prints a JSON line for each settled round and one
 * for the match. Run attaches listeners to scene loads and recorded rounds before the match
 * begins; they fill a MatchLog, which the main wait watches for the final scene or a failure. The
 * podium is then read and checked. With an account, the run signs in and reads the balances first,
 * and afterwards PlayResults goes through the results and reads them again. Match stages are
 * limited in simulated time, but backend replies in wall time, since they arrive from another
 * thread.
 */
#include "apps/partyrun/MatchRunner.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/partyrun/Podium.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/ui/Button.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendReply.h"
#include "game/match/FormReport.h"
#include "game/match/MatchStart.h"
#include "game/match/ResultManager.h"
#include "game/match/RewardClaim.h"
#include "game/match/RoundResult.h"
#include "game/match/RunTimeManager.h"
#include "game/match/WinManager.h"
#include "game/player/BotController.h"
#include "game/player/NameTag.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

using Clock = std::chrono::steady_clock;

double WallSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// How long the runner looks at the podium once the winner's scene is in: its finalists are placed
// as the scene starts.
constexpr double kPodiumSeconds = 1.0;

// What the match has gone through so far, as the scene loads and the round results tell it.
struct MatchLog {
  // Tells the scenes in which a round is played from the others, such as the final scene.
  std::set<std::string> mapScenes;  // every map record's scene
  int rounds = 0;
  std::optional<RoundResult> pending;  // recorded, its next scene not yet loaded
  // Simulated time at which the latest map scene loaded; roundWallStart is the same moment on the
  // wall clock.
  double roundStart = 0.0;
  Clock::time_point roundWallStart;
  // The length of the match list when the map loaded, which is how many characters the round
  // should show.
  size_t roundNames = 0;
  // Not empty once a round is void; that ends the main wait and the run.
  std::string failure;
  bool crowned = false;
};

// One backend request, awaited with the room stepping (so the client polls) and pauses of wall
// time, as the reply comes from another thread; the reply's JSON body, or nothing with `error`.
std::optional<nlohmann::json> Await(HeadlessRoom& room, engine::HttpHandle handle,
                                    double wallSeconds, std::string& error) {
  auto start = Clock::now();
  while (!handle.IsDone() && WallSince(start) < wallSeconds) {
    // Each pass also moves simulated time on by one tick, so a slow answer lets the App's clock
    // run ahead while it waits.
    room.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!handle.IsDone()) {
    error = "no answer within " + std::to_string(static_cast<int>(wallSeconds)) + " s";
    return std::nullopt;
  }
  const engine::HttpResponse& response = handle.Result();
  auto body = HandleReply(room.app().log(), engine::HttpMethod::Get, response);
  // Separates a request that failed, which has its own error text, from one answered with a body
  // that cannot be used.
  if (!body) error = response.Failed() ? response.error : "a reply that is not a JSON object";
  return body;
}

struct Balances {
  int64_t golds = 0;
  int64_t crowns = 0;
  // The ordered type keeps golds before crown in the printed line.
  nlohmann::ordered_json ToJson() const { return {{"golds", golds}, {"crown", crowns}}; }
};

std::optional<Balances> ReadBalances(HeadlessRoom& room, double wait, std::string& error) {
  auto body = Await(room, BackendClient::Of(room.app()).Get("/api/user/stats"), wait, error);
  if (!body) return std::nullopt;
  // A reply without a "success" field counts as refused.
  if (!body->value("success", false)) {
    error = "stats refused: " + body->value("message", std::string());
    return std::nullopt;
  }
  Balances balances;
  ReadField(*body, "golds", balances.golds);
  ReadField(*body, "crown", balances.crowns);
  return balances;
}

// Signs in (registering first when asked); the session travels in the client's cookie jar, the
// user name goes where the seed header reads it.
bool SignIn(HeadlessRoom& room, const MatchRunner::Options& options, std::ostream& err) {
  auto& client = BackendClient::Of(room.app());
  std::string error;
  if (options.registerAccount) {
    auto body = Await(room,
                      client.PostForm("/api/user/attemptregister",
                                      {{"username", options.account},
                                       {"email", options.account + "@players.partyrun.test"},
                                       {"password", options.password},
                                       {"pass_confirm", options.password}}),
                      options.backendWaitSeconds, error);
    // Only a missing or unreadable reply stops here. A reply that refuses the registration goes on
    // to the sign-in below, which decides whether the account can be used.
    if (!body) {
      err << "partyrun: registering " << options.account << ": " << error << "\n";
      return false;
    }
  }
  auto body = Await(room,
                    client.PostForm("/api/user/attemptlogin",
                                    {{"login", options.account}, {"password", options.password}}),
                    options.backendWaitSeconds, error);
  // The body is tested first, so its fields are read only when there is one. The message below
  // follows the same split: the server's own words when it answered, else the error from Await.
  if (!body || !body->value("success", false)) {
    err << "partyrun: signing in as " << options.account << ": "
        << (body ? body->value("message", std::string("refused")) : error) << "\n";
    return false;
  }
  // The account as given is kept unless the profile in the reply names another username.
  std::string username = options.account;
  int64_t id = 0;
  if (auto profile = body->find("profile"); profile != body->end()) {
    ReadField(*profile, "username", username);
    ReadField(*profile, "user_id", id);
  }
  auto& store = room.app().store();
  store.SetString(AccountKeys::kAccountUsername, username);
  store.SetInt(AccountKeys::kAccountId, static_cast<int>(id));
  return true;
}

// Hands the local player's character in this scene to the bots' driver, once it is there.
bool Autopilot(engine::App& app) {
  // The character must carry the local nickname, belong to this peer and have a movement
  // component. False means that it is not there yet, and the caller tries again on a later tick.
  for (engine::GameObject* character : app.FindObjectsWithTag("Player")) {
    const auto* tag = character->GetComponent<NameTag>();
    const auto* view = character->GetComponent<net::NetworkView>();
    auto* movement = character->GetComponent<PlayerMovement>();
    if (!tag || tag->text != HeadlessRoom::kLocalNickname || !view || !view->IsMine() ||
        !movement) {
      continue;
    }
    // The local character is set to Hard whatever difficulty the options give for the bots.
    movement->botDificulty = BotController::BotDificulty::Hard;
    BotController::SetUpBot(*movement, true);
    return true;
  }
  return false;
}

// Declared ahead because Run, outside the unnamed namespace, calls it before its definition.
// Returns an empty string on success, else the failure message, and adds its fields to `last`.
std::string PlayResults(HeadlessRoom& room, WinManager& win, const Balances& before,
                        nlohmann::ordered_json& last, const MatchRunner::Options& options);

}  // namespace

// Returns 0 for a match played to the end, 1 for a failure on the way and 2 for options no room
// can be played with; each failure leaves a message on err.
int MatchRunner::Run(std::ostream& out, std::ostream& err) {
  // Set before the options are checked, because a playing local player lowers the bot limit:
  // autoplay with 20 bots is refused.
  if (options_.autoplay) options_.localPlays = true;
  if (auto problem =
          HeadlessRoom::CheckOptions(options_.bots, options_.difficulty, options_.localPlays);
      !problem.empty()) {
    err << "partyrun: " << problem << "\n";
    return 2;
  }
  // Before the room: its events reach the log until the App is gone.
  MatchLog log;
  HeadlessRoom room(options_);
  engine::App& app = room.app();
  // Declared after the room, so it ends before the room is destroyed; the room's destructor makes
  // the App current again by itself.
  engine::AppScope scope(app);
  if (!room.Open(err)) return 1;
  RunTimeManager& match = *room.match();
  for (const auto& record : app.resources().LoadAll<MapData>(RunTimeManager::kMapDataPath)) {
    log.mapScenes.insert(record.mapName);
  }

  // Needs a pending round. For a map loaded at 12.0 s and a next scene at 75.5 s it prints 63.5
  // simulated seconds. Clearing the round afterwards keeps it from being printed twice, and the
  // flush lets a reader follow the match as it goes.
  auto printRound = [&](double now) {
    auto line = log.pending->ToJson();
    line["sim_seconds"] = HeadlessRoom::Rounded(now - log.roundStart);
    line["wall_seconds"] = HeadlessRoom::Rounded(WallSince(log.roundWallStart));
    out << line.dump() << "\n" << std::flush;
    log.pending.reset();
  };
  bool signedIn = !options_.account.empty();
  std::optional<Balances> before;
  if (signedIn) {
    std::string error;
    if (!SignIn(room, options_, err)) return 1;
    // Read before the match starts, so the two balances in the last line enclose everything the
    // match changes.
    before = ReadBalances(room, options_.backendWaitSeconds, error);
    if (!before) {
      err << "partyrun: the balances before the match: " << error << "\n";
      return 1;
    }
  }
  bool piloted = false;
  int loaded = app.scenes().sceneLoaded.AddListener([&](engine::Scene& scene) {
    double now = app.time().time();
    // A new scene has new characters, so the local one must be handed to the driver again.
    piloted = false;
    // A round that loads nothing by itself ends with whatever scene comes next.
    if (log.pending && (log.pending->nextScene.empty() || log.pending->nextScene == scene.name())) {
      printRound(now);
    }
    if (scene.name() == RunTimeManager::kFinalScene) log.crowned = true;
    // Other scenes leave the round's start and counts alone, so these still describe the map just
    // played when its result is printed.
    if (!log.mapScenes.count(scene.name())) return;
    // Set only after the pending round was printed above. The next scene can itself be a map, and
    // its start would otherwise replace the one the printed duration is measured from.
    log.roundStart = now;
    log.roundWallStart = Clock::now();
    log.roundNames = match.currentNames().size();
    room.RestartCharacterCount();
  });
  int recorded = match.roundRecorded.AddListener([&](const RoundResult& result) {
    ++log.rounds;
    // Compares the most characters seen at once since the map loaded with the names expected then.
    // With 20 names and at most 18 characters seen, the round is void and the main wait stops at
    // its next test.
    if (room.mostCharacters() < log.roundNames) {
      log.failure = "only " + std::to_string(room.mostCharacters()) + " of " +
                    std::to_string(log.roundNames) + " characters appeared on " + result.map +
                    " in round " + std::to_string(log.rounds) + "; the match's result is void";
    }
    // Held back until the next scene loads, so the printed times run up to that load.
    log.pending = result;
  });

  double simStart = app.time().time();
  // Every peer reports the start of its match: the room's players, bots not counted.
  if (signedIn) FormReport::SendGameStart(app, 1, match.customMaps);
  // The listeners are already attached, so the first map's load is not missed. False means that
  // there is no active map to play.
  if (!MatchStart::Begin(match)) {
    err << "partyrun: no active map under " << RunTimeManager::kMapDataPath
        << ": the match has nothing to play\n";
    return 1;
  }
  bool ended = room.RunUntil(
      [&] {
        // Tried on each tick of a map scene until it works, as the character may appear some time
        // after the scene has loaded.
        if (options_.autoplay && !piloted && log.mapScenes.count(app.scenes().activeSceneName())) {
          piloted = Autopilot(app);
        }
        return log.crowned || !log.failure.empty();
      },
      options_.maxSeconds);
  // The results part loads more scenes, which must not be logged as part of the match. The last
  // round is already printed by then, by the load of the final scene.
  app.scenes().sceneLoaded.RemoveListener(loaded);
  match.roundRecorded.RemoveListener(recorded);
  // Tested before the time limit, because a void round also ends the wait as if it had succeeded.
  if (!log.failure.empty()) {
    err << "partyrun: " << log.failure << "\n";
    return 1;
  }
  if (!ended) {
    err << "partyrun: the match did not reach the " << RunTimeManager::kFinalScene
        << " scene within " << options_.maxSeconds << " s of simulated time (" << log.rounds
        << " rounds played, stuck in scene \"" << app.scenes().activeSceneName() << "\")\n";
    return 1;
  }
  // The condition never holds, so this simply runs the full second.
  room.RunUntil([] { return false; }, kPodiumSeconds);
  auto* win = app.FindObjectOfType<WinManager>();
  // Without a WinManager the podium stays empty, and the check below ends the run. Past that check
  // `win` is not null.
  Podium podium = win ? Podium::Read(*win) : Podium{};
  if (podium.places.empty()) {
    err << "partyrun: no one stands on the podium of the " << RunTimeManager::kFinalScene
        << " scene\n";
    return 1;
  }
  // A match has exactly one winner, so no crown or two crowns are both failures, and front() below
  // has an element to read.
  if (podium.crowned.size() != 1) {
    err << "partyrun: " << podium.crowned.size() << " characters wear the crown on the podium\n";
    return 1;
  }
  nlohmann::ordered_json last{{"winner", podium.crowned.front()},
                              {"podium", podium.places},
                              {"rounds", log.rounds},
                              {"sim_seconds", HeadlessRoom::Rounded(app.time().time() - simStart)}};
  if (signedIn) {
    // Both pointers hold here: an empty podium has already returned, and `before` was read when
    // the account signed in.
    std::string failure = PlayResults(room, *win, *before, last, options_);
    if (!failure.empty()) {
      err << "partyrun: " << failure << "\n";
      return 1;
    }
  }
  // Comes last of all, so a run that fails leaves its round lines but no match line.
  out << last.dump() << "\n";
  return 0;
}

namespace {

// After the podium: the results with their claim, left at the first frame, and the balances the
// account ends with.
std::string PlayResults(HeadlessRoom& room, WinManager& win, const Balances& before,
                        nlohmann::ordered_json& last, const MatchRunner::Options& options) {
  engine::App& app = room.app();
  win.ExitMatch();
  if (!room.RunUntil([&] { return app.scenes().activeSceneName() == WinManager::kResultScene; },
                     10.0)) {
    return "the podium did not lead to the results";
  }
  room.Tick();  // the scene's first frame
  auto* manager = app.FindObjectOfType<ResultManager>();
  if (!manager) return "the results scene has no ResultManager";
  // Copied now, since the wait below needs it after the results scene has been left.
  int position = manager->position();
  std::optional<RewardClaim::Response> answer;
  bool refused = false;
  if (engine::GameObject* holder = app.Find(RewardClaim::kObjectName)) {
    if (auto* claim = holder->GetComponent<RewardClaim>()) {
      // Attached before the scene is left, so an answer that arrives during the change is still
      // noted.
      claim->answered.AddListener([&](const RewardClaim& done) {
        answer = done.reply();
        refused = done.refusedStatus() != 0;
      });
    }
  }
  // Leaving at once: the claim must finish without the screen.
  manager->ExitMatch();
  auto start = Clock::now();
  auto settled = [&] {
    bool left = app.scenes().activeSceneName() == ResultManager::kLoadingScene;
    // Both parts must hold: the loading scene is active, and the claim is over. Position 0 waits
    // for no claim, while position 3 keeps waiting in the loading scene until an answer or a
    // refusal comes.
    return left && (position == 0 || answer || refused);
  };
  while (!settled() && WallSince(start) < options.backendWaitSeconds) {
    room.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop also ends when the wall time runs out, so the condition decides again which of the
  // two it was.
  if (!settled()) {
    return "the results did not settle (scene \"" + app.scenes().activeSceneName() + "\", claim " +
           (answer ? "answered" : "pending") + ")";
  }
  std::string error;
  // Asked only once the claim has settled, so the request cannot overtake it.
  auto after = ReadBalances(room, options.backendWaitSeconds, error);
  if (!after) return "the balances after the match: " + error;
  last["position"] = position;
  if (answer) {
    last["claim"] = {{"success", answer->success},
                     {"message", answer->message},
                     {"golds_before", answer->golds_before},
                     {"golds_after", answer->golds_after}};
  } else {
    // A refused claim without a reply gets a short object in its place; null means that there was
    // no claim to report, as can happen with position 0.
    last["claim"] = refused ? nlohmann::ordered_json{{"success", false}, {"message", "refused"}}
                            : nlohmann::ordered_json(nullptr);
  }
  last["balances_before"] = before.ToJson();
  last["balances_after"] = after->ToJson();
  // Reading the balances kept the App running, so this is the scene active after that wait.
  last["last_scene"] = app.scenes().activeSceneName();
  return {};
}

}  // namespace

}  // namespace game
