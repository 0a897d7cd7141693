#pragma once

#include <chrono>

#include "engine/core/App.h"
#include "game/account/backend/BackendClient.h"
#include "tests/support/PeerHarness.h"

namespace game {

// Requests in flight are answered before simulated time moves on, so a reply takes no game time
// and pauses measured in game time are the game's own. For PeerHarness::Options::beforeTick.
inline void AnswerRequestsInFlight(testing_support::PeerHarness& peers) {
  for (size_t i = 0; i < peers.size(); ++i) {
    auto& http = BackendClient::Of(peers.app(i)).Http();
    for (int wait = 0; wait < 2000 && http.InFlight() > 0; ++wait) {
      http.Wait(std::chrono::milliseconds(2));
      http.Poll();
    }
  }
}

}  // namespace game
