#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "tests/support/TempDir.h"

namespace testing_support {

// N Apps in one process, stepped in lockstep on simulated time: every tick advances each App's
// manual clock by one fixed step and runs one frame of each, in peer order. Each App has its own
// user data folder and its own seed. Later layers (the room relay, the backend) attach to the
// Apps through the hooks below.
class PeerHarness {
 public:
  struct Options {
    int peers = 2;
    uint64_t baseSeed = 1000;
    std::filesystem::path dataDir;  // default: the repository's data/
    std::shared_ptr<const engine::ComponentRegistry> registry;
    bool logToConsole = false;
    // Runs for each App right after it is made (add services, scenes, templates).
    std::function<void(engine::App&, int index)> setUp;
    // Runs once per tick before the peers step (a shared server, a simulated network).
    std::function<void(int64_t nowMicros)> beforeTick;
    // Asked before each peer's frame: true holds that frame back (the peer's clock still runs),
    // as on a peer busy elsewhere, such as a slow scene load; what arrives for it waits.
    std::function<bool(size_t index)> holdFrame;
  };

  explicit PeerHarness(Options options);
  ~PeerHarness();

  size_t size() const { return apps_.size(); }
  engine::App& operator[](size_t index) { return *apps_[index]; }
  engine::App& app(size_t index) { return *apps_[index]; }
  int64_t nowMicros() const { return nowMicros_; }

  void Tick(int ticks = 1);
  void RunSeconds(double seconds);
  // Ticks until the predicate holds; returns false if it did not within maxTicks.
  bool RunUntil(const std::function<bool()>& done, int maxTicks);

  // Runs code with the given App current, as its own frame code would.
  void With(size_t index, const std::function<void(engine::App&)>& body);

 private:
  Options options_;
  std::vector<std::unique_ptr<TempDir>> folders_;
  std::vector<std::shared_ptr<engine::ManualClock>> clocks_;
  std::vector<std::unique_ptr<engine::App>> apps_;
  int64_t nowMicros_ = 0;
};

// The repository's data/ folder, for tests that read the real content.
std::filesystem::path SourceDataDir();

// AppOptions for one test App: manual clock, a temporary user folder, quiet console.
engine::AppOptions TestAppOptions(const TempDir& userDir,
                                  std::shared_ptr<const engine::ComponentRegistry> registry = {});

}  // namespace testing_support
