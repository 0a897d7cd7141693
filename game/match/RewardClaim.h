#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/match/MatchBackend.h"

namespace engine {
class App;
}

namespace game {

// The play reward claim of a podium finisher. It lives on an object of its own that survives
// scene loads, so leaving the results at once loses nothing: a transport failure or a server
// error (5xx) is sent again after a delay that doubles per failure up to a cap, each time with
// a fresh `seed`; a 200 reply, or a refusal by status (any other from 400), is final, after
// which the object removes itself. The backend pays a match once, however often it is claimed.
class RewardClaim : public engine::Component {
 public:
  static constexpr const char* kPath = "/api/user/playreward";
  static constexpr const char* kObjectName = "RewardClaim";

  // The reply record.
  struct Response {
    bool success = false;
    std::string message;
    std::string golds_before;  // decimal integers in text
    std::string golds_after;
    static Response FromJson(const nlohmann::json& object);
  };

  struct Delays {
    double firstSeconds = 1.0;
    double maxSeconds = 30.0;
  };

  // A claim for the 1-based podium place (`customMaps` claims with map_mode "custom"), sent once
  // Begin is called, so that listeners are in place before an answer can arrive.
  static engine::Ref<RewardClaim> Create(engine::App& app, int position, bool customMaps,
                                         Delays delays);
  // Create, then Begin.
  static engine::Ref<RewardClaim> Send(engine::App& app, int position, bool customMaps,
                                       Delays delays);
  void Begin();

  // Every failed attempt that will be sent again (the player may leave meanwhile).
  engine::Event<> retrying;
  // The final answer: `reply` read from a 200, or `refusedStatus` set from a 4xx.
  engine::Event<const RewardClaim&> answered;

  const Response& reply() const { return reply_; }
  long refusedStatus() const { return refusedStatus_; }
  int attempts() const { return attempts_; }

 private:
  engine::Routine Run(FormFields form, Delays delays);

  FormFields form_;
  Delays delays_;
  Response reply_;
  long refusedStatus_ = 0;
  int attempts_ = 0;
  engine::RoutineHandle run_;
};

}  // namespace game
