#pragma once

#include <iosfwd>

#include "apps/partyrun/HeadlessRoom.h"

namespace game {

// Plays a whole match of bots headless, on simulated time, in a room of its own which the local
// player watches: from the map loader through every round and qualification to the winner's
// podium. Prints one JSON line per round, with the fields a single headless round prints (map,
// kind, quota, qualified, eliminated, next_scene, sim_seconds, wall_seconds) as soon as its next
// scene has loaded, then a last line with the winner, the podium in place order, the number of
// rounds and the match's simulated seconds. Signed in (`account`), the match also ends on the
// results scene, whose claim's answer and the account's balances before and after join the last
// line.
class MatchRunner {
 public:
  struct Options : HeadlessRoom::Options {
    // A match that has not crowned its winner by then is stuck: a failure, not a result.
    double maxSeconds = 1800.0;
    // The local player runs, driven by the bots' driver (localPlays is set with it).
    bool autoplay = false;
    // Signs in with this account first (registering it when `registerAccount` is set and the
    // name is free), reports the match start, and after the podium goes through the results:
    // its claim, leaving at the first frame, and the balances before and after.
    std::string account;
    std::string password;
    bool registerAccount = false;
    // Wall-clock bound on each wait for the backend.
    double backendWaitSeconds = 30.0;
  };

  explicit MatchRunner(Options options) : options_(std::move(options)) {}

  // 0 with the lines on out; 1 (the match did not finish, or a round's characters never all
  // appeared) or 2 (bad option) with a message on err. Lines of the rounds played before a
  // failure are printed.
  int Run(std::ostream& out, std::ostream& err);

 private:
  Options options_;
};

}  // namespace game
