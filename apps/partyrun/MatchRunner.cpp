#include "apps/partyrun/MatchRunner.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "game/match/MatchStart.h"
#include "game/match/RoundResult.h"
#include "game/match/RunTimeManager.h"
#include "game/match/WinManager.h"
#include "game/player/NameTag.h"

namespace game {

namespace {

using Clock = std::chrono::steady_clock;

double WallSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// How long the runner looks at the podium once the winner's scene is in: its finalists are placed
// as the scene starts.
constexpr double kPodiumSeconds = 1.0;

bool HoldsObjectNamed(const engine::GameObject& object, const std::string& name) {
  for (const auto& child : object.children()) {
    if (child->name() == name || HoldsObjectNamed(*child, name)) return true;
  }
  return false;
}

// Who stands on the podium, first place first, and who of them wears the crown.
struct Podium {
  std::vector<std::string> places;
  std::vector<std::string> crowned;
};

Podium ReadPodium(const WinManager& win) {
  Podium podium;
  for (const auto& point : win.spawnPoints) {
    const engine::GameObject* place = point.Get();
    if (!place) continue;
    for (const auto& child : place->children()) {
      const auto* tag = child->GetComponent<NameTag>();
      if (!tag) continue;
      podium.places.push_back(tag->text);
      if (!win.crown.empty() && HoldsObjectNamed(*child, win.crown)) {
        podium.crowned.push_back(tag->text);
      }
    }
  }
  return podium;
}

// What the match has gone through so far, as the scene loads and the round results tell it.
struct MatchLog {
  std::set<std::string> mapScenes;  // every map record's scene
  int rounds = 0;
  std::optional<RoundResult> pending;  // recorded, its next scene not yet loaded
  double roundStart = 0.0;
  Clock::time_point roundWallStart;
  size_t roundNames = 0;
  std::string failure;
  bool crowned = false;
};

}  // namespace

int MatchRunner::Run(std::ostream& out, std::ostream& err) {
  if (auto problem = HeadlessRoom::CheckOptions(options_.bots, options_.difficulty);
      !problem.empty()) {
    err << "partyrun: " << problem << "\n";
    return 2;
  }
  // Before the room: its events reach the log until the App is gone.
  MatchLog log;
  HeadlessRoom room(options_);
  engine::App& app = room.app();
  engine::AppScope scope(app);
  if (!room.Open(err)) return 1;
  RunTimeManager& match = *room.match();
  for (const auto& record : app.resources().LoadAll<MapData>(RunTimeManager::kMapDataPath)) {
    log.mapScenes.insert(record.mapName);
  }

  auto printRound = [&](double now) {
    auto line = log.pending->ToJson();
    line["sim_seconds"] = HeadlessRoom::Rounded(now - log.roundStart);
    line["wall_seconds"] = HeadlessRoom::Rounded(WallSince(log.roundWallStart));
    out << line.dump() << "\n" << std::flush;
    log.pending.reset();
  };
  int loaded = app.scenes().sceneLoaded.AddListener([&](engine::Scene& scene) {
    double now = app.time().time();
    // A round that loads nothing by itself ends with whatever scene comes next.
    if (log.pending && (log.pending->nextScene.empty() || log.pending->nextScene == scene.name())) {
      printRound(now);
    }
    if (scene.name() == RunTimeManager::kFinalScene) log.crowned = true;
    if (!log.mapScenes.count(scene.name())) return;
    log.roundStart = now;
    log.roundWallStart = Clock::now();
    log.roundNames = match.currentNames().size();
    room.RestartCharacterCount();
  });
  int recorded = match.roundRecorded.AddListener([&](const RoundResult& result) {
    ++log.rounds;
    if (room.mostCharacters() < log.roundNames) {
      log.failure = "only " + std::to_string(room.mostCharacters()) + " of " +
                    std::to_string(log.roundNames) + " characters appeared on " + result.map +
                    " in round " + std::to_string(log.rounds) + "; the match's result is void";
    }
    log.pending = result;
  });

  double simStart = app.time().time();
  if (!MatchStart::Begin(match)) {
    err << "partyrun: no active map under " << RunTimeManager::kMapDataPath
        << ": the match has nothing to play\n";
    return 1;
  }
  bool ended =
      room.RunUntil([&] { return log.crowned || !log.failure.empty(); }, options_.maxSeconds);
  app.scenes().sceneLoaded.RemoveListener(loaded);
  match.roundRecorded.RemoveListener(recorded);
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
  room.RunUntil([] { return false; }, kPodiumSeconds);
  const auto* win = app.FindObjectOfType<WinManager>();
  Podium podium = win ? ReadPodium(*win) : Podium{};
  if (podium.places.empty()) {
    err << "partyrun: no one stands on the podium of the " << RunTimeManager::kFinalScene
        << " scene\n";
    return 1;
  }
  if (podium.crowned.size() != 1) {
    err << "partyrun: " << podium.crowned.size() << " characters wear the crown on the podium\n";
    return 1;
  }
  nlohmann::ordered_json last{{"winner", podium.crowned.front()},
                              {"podium", podium.places},
                              {"rounds", log.rounds},
                              {"sim_seconds", HeadlessRoom::Rounded(app.time().time() - simStart)}};
  out << last.dump() << "\n";
  return 0;
}

}  // namespace game
