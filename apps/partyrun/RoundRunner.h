#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "apps/partyrun/HeadlessRoom.h"
#include "engine/core/Settings.h"

namespace engine {
class App;
class AppScope;
}  // namespace engine

namespace game {

// Plays one round of a map in a room of its own (an in-process room relay), on simulated time.
// Headless (Run) the match list is bots only, which the local player watches, and what the round
// decided is printed as one JSON line (map, kind, quota, qualified, eliminated, next_scene,
// sim_seconds, wall_seconds) once the next scene has loaded. With `localPlays` the local player
// ("player") runs with the bots: a window and its input are added through `addWindow`, and the
// program steps the round frame by frame (Begin, then Step until Done).
class RoundRunner {
 public:
  static constexpr int kMaxBots = HeadlessRoom::kMaxBots;
  static constexpr const char* kLocalNickname = HeadlessRoom::kLocalNickname;

  struct Options : HeadlessRoom::Options {
    std::string mapName;
    double maxSeconds = 900.0;
  };

  explicit RoundRunner(Options options);
  ~RoundRunner();
  RoundRunner(const RoundRunner&) = delete;
  RoundRunner& operator=(const RoundRunner&) = delete;

  // 0 with the JSON line on out; 1 (round did not finish) or 2 (bad map or option) with a
  // message on err.
  int Run(std::ostream& out, std::ostream& err);
  // Each active map of the catalogue on a line: its name, a tab, its kind. 0, or 1 with a
  // message on err.
  int ListMaps(std::ostream& out, std::ostream& err);

  // The stepped round: 0 once the map is loading in the round's room, else Run's exit codes.
  int Begin(std::ostream& err);
  // One frame of `ticks` fixed ticks of simulated time: the relay, then the App.
  void Step(int ticks = 1);
  // The round has reached the scene it chose next.
  bool Done() const;
  engine::App& app();

 private:
  Options options_;
  std::unique_ptr<HeadlessRoom> room_;
  std::unique_ptr<engine::AppScope> scope_;
  double simStart_ = 0.0;
};

}  // namespace game
