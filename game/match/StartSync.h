#pragma once

#include <functional>
#include <string>

#include "engine/core/Routine.h"

namespace engine {
class Component;
}
namespace net {
enum class RpcMode : uint8_t;
}

namespace game {

class LoadingMapScreen;
class MasterRole;
class RunTimeManager;

// How the peers of a round agree that it may start. Arrivals: each peer counts itself into the
// match state (the master its bots too); once every name is in, or after the wait, the master's
// StartRound goes out. Readiness: after its intro each peer says it is ready (the master for its
// bots); once every name is, or after the fallback, the master starts the countdown. Every peer
// keeps watching, so a master that takes over mid-wait sends what is due.
class StartSync {
 public:
  static constexpr double kJoinGraceSeconds = 1.0;
  static constexpr double kStartWaitSeconds = 4.0;
  static constexpr double kStartWarnSeconds = 1.0;
  static constexpr double kReadyFallbackSeconds = 7.0;

  struct Context {
    engine::Component& owner;  // runs the waits
    MasterRole& master;
    std::function<RunTimeManager*()> match;     // null until the scene has started
    std::function<LoadingMapScreen*()> screen;  // null without the loading screen
    std::function<void(const char* operation, net::RpcMode mode)> send;
    std::function<int()> names;        // the match list's length
    std::function<bool()> localPlays;  // this peer's player is in the match list
    std::function<bool()> begun;       // the countdown has begun
  };

  explicit StartSync(Context context);
  ~StartSync();
  StartSync(const StartSync&) = delete;
  StartSync& operator=(const StartSync&) = delete;

  // This peer's map scene is loaded: it counts its arrivals and, after the grace second, asks for
  // the start when everyone is in.
  void Arrive();
  // The start came: no more waiting for arrivals.
  void Started();
  // This peer's intro is over: its ready signals go out and the count is watched.
  void Ready();
  void CountReady() { ++ready_; }
  int ready() const { return ready_; }
  // The countdown began: the watch and the fallback end.
  void CountdownStarted();

 private:
  // A player of the match list who leaves before the start counts as arrived.
  void Left(const std::string& nickname);
  void SendReady(int count);
  void AskForStart();
  engine::Routine JoinGrace();
  engine::Routine WaitForPlayers();
  engine::Routine WatchReady();
  engine::Routine ReadyFallback();

  Context c_;
  int leftListener_ = 0;
  int ready_ = 0;
  bool countdownStarted_ = false;
  engine::RoutineHandle startWait_;
  engine::RoutineHandle readyFallback_;
};

}  // namespace game
