/*
 * Steps several Apps through one simulated time. The constructor gives each App its own folder,
 * clock and seed, and Tick moves the shared time and the clocks before it runs the frames;
 * RunSeconds and RunUntil are both built on Tick. folders_, clocks_ and apps_ are filled together,
 * so one index picks the same peer in each.
 */
#include "tests/support/PeerHarness.h"

#include <cstdlib>

namespace testing_support {

std::filesystem::path SourceDataDir() {
  if (const char* root = std::getenv("PARTYRUN_SOURCE_DIR")) {
    return std::filesystem::path(root) / "data";
  }
  return std::filesystem::current_path() / "data";
}

engine::AppOptions TestAppOptions(const TempDir& userDir,
                                  std::shared_ptr<const engine::ComponentRegistry> registry) {
  engine::AppOptions options;
  options.name = "test";
  options.clock = std::make_shared<engine::ManualClock>();
  options.userDataDir = userDir.path();
  options.dataDir = SourceDataDir();
  options.registry = std::move(registry);
  options.logToConsole = false;
  return options;
}

PeerHarness::PeerHarness(Options options) : options_(std::move(options)) {
  if (options_.dataDir.empty()) options_.dataDir = SourceDataDir();
  for (int i = 0; i < options_.peers; ++i) {
    folders_.push_back(std::make_unique<TempDir>("partyrun-peer"));
    clocks_.push_back(std::make_shared<engine::ManualClock>());
    engine::AppOptions appOptions;
    appOptions.name = "peer" + std::to_string(i);
    appOptions.seed = options_.baseSeed + static_cast<uint64_t>(i);
    appOptions.clock = clocks_.back();
    appOptions.dataDir = options_.dataDir;
    appOptions.userDataDir = folders_.back()->path();
    appOptions.registry = options_.registry;
    appOptions.logToConsole = options_.logToConsole;
    apps_.push_back(std::make_unique<engine::App>(std::move(appOptions)));
    if (options_.setUp) {
      // The hook runs with this App current and before later peers are made, so it can't reach a
      // peer of a higher index.
      engine::AppScope scope(*apps_.back());
      options_.setUp(*apps_.back(), i);
    }
  }
}

PeerHarness::~PeerHarness() {
  // Later peers first, as they were made.
  while (!apps_.empty()) apps_.pop_back();
}

void PeerHarness::Tick(int ticks) {
  for (int t = 0; t < ticks; ++t) {
    // Time moves first, so the hook sees the end of the step: the first tick passes kTickMicros,
    // not 0.
    nowMicros_ += engine::Time::kTickMicros;
    if (options_.beforeTick) options_.beforeTick(nowMicros_);
    for (size_t i = 0; i < apps_.size(); ++i) {
      clocks_[i]->Advance(engine::Time::kTickMicros);
      if (options_.holdFrame && options_.holdFrame(i)) continue;
      apps_[i]->Frame();
    }
  }
}

void PeerHarness::RunSeconds(double seconds) {
  // Adding a half makes the cast round to the nearest tick: a product of 2.9999 gives 3, not 2.
  Tick(static_cast<int>(seconds * engine::Time::kTicksPerSecond + 0.5));
}

bool PeerHarness::RunUntil(const std::function<bool()>& done, int maxTicks) {
  for (int t = 0; t < maxTicks; ++t) {
    if (done()) return true;
    Tick();
  }
  // Looks once more, since the last Tick may have met the condition.
  return done();
}

void PeerHarness::With(size_t index, const std::function<void(engine::App&)>& body) {
  engine::AppScope scope(*apps_[index]);
  body(*apps_[index]);
}

}  // namespace testing_support
