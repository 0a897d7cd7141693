#pragma once

#include <cstdint>
#include <functional>

namespace engine {
class App;
}
namespace net {
struct RPCInfo;
}

namespace game {

class RunTimeManager;

// The master client's role in a round as one peer sees it: whether this peer decides, whether a
// call really came from the master, and handing the role on while this peer lags; and what the
// round does when the room's connection is lost. Outside a room this peer decides alone.
class MasterRole {
 public:
  static constexpr uint32_t kLagHandOverMs = 100;
  // How long a requested hand-over may take before this peer takes the role up again.
  static constexpr double kHandOverWaitSeconds = 2.0;

  MasterRole(engine::App& app, std::function<void()> connectionLost);
  ~MasterRole();
  MasterRole(const MasterRole&) = delete;
  MasterRole& operator=(const MasterRole&) = delete;

  bool Connected() const;
  // This peer is the master and has not asked to hand the role over: the relay may already have
  // moved it on, and a call sent now would reach the others from a former master.
  bool Decides() const;
  // The relay's stamp decides, not the current master: a later joiner replays buffered calls
  // that the master of that moment sent, possibly before a hand-over. Logs what it refuses.
  bool FromMaster(const net::RPCInfo& info, const char* call) const;
  // Asks the relay to move the role on when this master's round trip lags; `mayHandOver` is
  // false once the round's end is due, which this master then ends itself.
  void CheckLag(bool mayHandOver, RunTimeManager& match);
  // The app was paused or lost the focus: a master that may hand over does so at once, and after
  // a pause sends what it has queued straight away, as the system may stop it any moment.
  void StepAside(bool mayHandOver, RunTimeManager& match, bool flush);

 private:
  engine::App& app_;
  bool asked_ = false;
  double askedAt_ = 0.0;
  int listener_ = 0;
  int lostListener_ = 0;
};

}  // namespace game
