#pragma once

#include <cstdint>
#include <string>

#include "tests/support/RoomHarness.h"

namespace game {
class RunTimeManager;
}

namespace determinism_testing {

// One round of a real course played headless on simulated time, set up as the headless round
// runner (`partyrun --headless --round MAP --seed S`) sets up its own: an in-process room relay,
// one watching client, a match list of bots only, the seed for the App, the network and the
// relay, and a backend that refuses at once. Unlike the runner it stops wherever it is told, so
// the state in the middle of a round can be looked at.
class HeadlessRound {
 public:
  static constexpr int kBots = 20;

  HeadlessRound(std::string map, uint64_t seed);

  // Connects, opens the room, fills the match list and starts loading the course; false with a
  // message on error() when any of it does not happen.
  bool Start();
  void Tick(int ticks = 1) { harness_.Tick(ticks); }
  // Ticks run since the course began to load.
  int64_t TicksSinceLoad();

  // The simulation's state in one number: the App's tick, every character on the course (by its
  // network id: position, rotation, velocity, angular velocity, grounded and diving) and the
  // qualified list in its order.
  uint64_t Hash();
  // How many characters are on the course and how many have qualified.
  int Characters();
  int Qualified();
  const std::string& error() const { return error_; }

 private:
  engine::App& app() { return harness_.app(0); }
  game::RunTimeManager* Match();

  std::string map_;
  testing_support::RoomHarness harness_;
  int64_t loadTick_ = -1;
  std::string error_;
};

}  // namespace determinism_testing
