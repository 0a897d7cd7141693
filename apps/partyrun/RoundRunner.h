#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/core/Settings.h"

namespace engine {
class ComponentRegistry;
}

namespace game {

// Plays one round of a map headless, on simulated time, in a room of its own (an in-process
// room relay): a match list of bots only, which the local player watches. Prints what the round
// decided as one JSON line (map, kind, quota, qualified, eliminated, next_scene, sim_seconds,
// wall_seconds) once the next scene has loaded.
class RoundRunner {
 public:
  static constexpr int kMaxBots = 20;

  struct Options {
    std::string mapName;
    uint64_t seed = 1;
    std::filesystem::path dataDir;
    std::filesystem::path userDataDir;
    engine::Settings settings;
    std::string logFile;  // empty: no log file
    // The component names scenes may use; empty: the match's own only, too few for a map scene.
    std::shared_ptr<const engine::ComponentRegistry> registry;
    int bots = kMaxBots;
    // "hard", "medium" or "easy": the bots' driver; empty: what the character template says.
    std::string difficulty = "hard";
    double maxSeconds = 900.0;
  };

  explicit RoundRunner(Options options) : options_(std::move(options)) {}

  // 0 with the JSON line on out; 1 (round did not finish) or 2 (bad map or option) with a
  // message on err.
  int Run(std::ostream& out, std::ostream& err);
  // Each active map of the catalogue on a line: its name, a tab, its kind. 0, or 1 with a
  // message on err.
  int ListMaps(std::ostream& out, std::ostream& err);

 private:
  Options options_;
};

}  // namespace game
