/*
 * Runs one round from building its room to the arrival at the next scene. Begin checks the
 * options, builds the room, enters its App's scope and starts loading the map; Step then advances
 * the room and Done watches for the end, while Run chains all of this and prints the result. Step
 * and app() need the room that Begin builds; Done is simply false without it. ListMaps stands
 * apart, with an App of its own.
 */
#include "apps/partyrun/RoundRunner.h"

#include <chrono>
#include <optional>
#include <ostream>

#include "engine/core/App.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "game/match/RunTimeManager.h"

namespace game {

RoundRunner::RoundRunner(Options options) : options_(std::move(options)) {}

RoundRunner::~RoundRunner() {
  // The scope is the App's: it ends before the room (and its App) go.
  scope_.reset();
  room_.reset();
}

// Reads the catalogue from a RunTimeManager made in a short-lived App that is not ticked here. The
// scope is declared after the App, so it ends first.
int RoundRunner::ListMaps(std::ostream& out, std::ostream& err) {
  engine::AppOptions appOptions;
  appOptions.dataDir = options_.dataDir;
  appOptions.userDataDir = options_.userDataDir;
  appOptions.settings = options_.settings;
  appOptions.registry = options_.registry ? options_.registry : HeadlessRoom::MatchRegistry();
  appOptions.logToConsole = false;
  appOptions.clock = std::make_shared<engine::ManualClock>();
  engine::App app(std::move(appOptions));
  engine::AppScope scope(app);
  app.Instantiate("RunTimeManager");
  auto* match = RunTimeManager::Instance();
  if (!match) {
    err << "partyrun: the match state could not be created (template RunTimeManager)\n";
    return 1;
  }
  for (const auto& map : match->GetAllMapsData()) {
    out << map.mapName << "\t" << GameModeName(map.mapType) << "\n";
  }
  return 0;
}

engine::App& RoundRunner::app() {
  return room_->app();
}

void RoundRunner::Step(int ticks) {
  room_->Step(ticks);
}

// A decided round is not enough: lastRound names the next scene, and that scene must be the active
// one with no load still running.
bool RoundRunner::Done() const {
  if (!room_) return false;
  engine::App& app = room_->app();
  auto* match = room_->match();
  return match && match->lastRound && !app.scenes().loading() &&
         app.scenes().activeSceneName() == match->lastRound->nextScene;
}

int RoundRunner::Begin(std::ostream& err) {
  if (auto problem =
          HeadlessRoom::CheckOptions(options_.bots, options_.difficulty, options_.localPlays);
      !problem.empty()) {
    err << "partyrun: " << problem << "\n";
    return 2;
  }
  room_ = std::make_unique<HeadlessRoom>(options_);
  engine::App& app = room_->app();
  scope_ = std::make_unique<engine::AppScope>(app);
  auto* match = room_->match();
  if (!match) {
    err << "partyrun: the match state could not be created (template RunTimeManager)\n";
    return 1;
  }
  // Any record, active or not: a developer may play a map that the catalogue leaves out.
  std::optional<MapData> map;
  for (auto& record : app.resources().LoadAll<MapData>(RunTimeManager::kMapDataPath)) {
    // There is no break, so when records share a name the last one wins.
    if (record.mapName == options_.mapName) map = std::move(record);
  }
  if (!map || !app.scenes().Exists(options_.mapName)) {
    err << "partyrun: no map named \"" << options_.mapName << "\" in DATA/Map Data\n";
    return 2;
  }
  if (!room_->Open(err)) return 1;
  match->targetMap = *map;
  // Taken after Open, so sim_seconds leaves out the time spent opening the room; wall_seconds,
  // started at the top of Run, includes it.
  simStart_ = app.time().time();
  room_->RestartCharacterCount();
  app.scenes().LoadScene(options_.mapName);
  return 0;
}

int RoundRunner::Run(std::ostream& out, std::ostream& err) {
  auto wallStart = std::chrono::steady_clock::now();
  if (int failed = Begin(err)) return failed;
  engine::App& app = room_->app();
  // A round whose characters never all appeared still ends (by its timer), but what it decided
  // says nothing about the map: that is a failed run, not a result.
  bool finished = room_->RunUntil([&] { return Done(); }, options_.maxSeconds);
  if (!finished) {
    err << "partyrun: the round on " << options_.mapName << " did not reach its next scene within "
        << options_.maxSeconds << " s of simulated time\n";
    return 1;
  }
  // With 20 bots and at most 19 characters seen, the run returns 1 and prints no JSON, although
  // the round did end.
  if (room_->mostCharacters() < static_cast<size_t>(options_.bots)) {
    err << "partyrun: only " << room_->mostCharacters() << " of " << options_.bots
        << " characters appeared on " << options_.mapName << "; the round's result is void\n";
    return 1;
  }
  auto line = room_->match()->lastRound->ToJson();
  // A round whose load began at 4 s and which ends at 94 s counts 90 s.
  line["sim_seconds"] = HeadlessRoom::Rounded(app.time().time() - simStart_);
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
  line["wall_seconds"] = HeadlessRoom::Rounded(wall.count());
  out << line.dump() << "\n";
  return 0;
}

}  // namespace game
