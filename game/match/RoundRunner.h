#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "engine/core/Settings.h"

namespace game {

// Plays one round of a map headless, on simulated time, in a room of its own (an in-process
// room relay): the local player and bots up to a full match list. Prints what the round decided
// as one JSON line (map, kind, quota, qualified, eliminated, next_scene) once the next scene has
// loaded.
class RoundRunner {
 public:
  struct Options {
    std::string mapName;
    uint64_t seed = 1;
    std::filesystem::path dataDir;
    std::filesystem::path userDataDir;
    engine::Settings settings;
    std::string logFile;  // empty: no log file
    int names = 20;
    double maxSeconds = 900.0;
  };

  explicit RoundRunner(Options options) : options_(std::move(options)) {}

  // 0 with the JSON line on out; 1 (round did not finish) or 2 (bad map) with a message on err.
  int Run(std::ostream& out, std::ostream& err);

 private:
  Options options_;
};

}  // namespace game
