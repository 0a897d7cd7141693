#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/round/GameModeType.h"

namespace engine {
class App;
}

namespace game {

class LoadingMapScreen;
class Round;
class RoundReconciler;
class RoundRules;
class RunTimeManager;

// What every peer does once its round has ended: the lists settled a pass a frame, then the result
// recorded with the next scene, the characters frozen behind the banners and the next scene
// loaded. When nobody qualified the map loader comes at once, behind the loading screen.
class RoundClose {
 public:
  static constexpr double kBannerSeconds = 2.5;
  static constexpr double kNobodyQualifiedSeconds = 0.6;

  struct Context {
    engine::App& app;
    Round& round;
    engine::Ref<RunTimeManager> match;
    engine::Ref<LoadingMapScreen> screen;
    const RoundRules& rules;
    RoundReconciler& reconciler;
  };

  explicit RoundClose(Context context) : c_(context) {}

  // After `delay`, every frame until `done`: once `decides`, `moveOn` goes out, once.
  static engine::Routine AfterReport(double delay, std::function<bool()> done,
                                     std::function<bool()> decides, std::function<void()> moveOn);

  // Both lists end no longer than the quota, the same on every peer.
  engine::Routine Settle(int quota, std::vector<std::string>& eliminated);
  // After round over: `localPlays` says whether this peer's player is shown its own result.
  engine::Routine MoveOn(std::string map, GameModeType kind, int quota, bool localPlays);

 private:
  void FreezeCharacters();

  Context c_;
};

}  // namespace game
