/*
 * Checks that an App keeps its state to itself and runs repeatably, driven by Tick for whole steps
 * or by Frame over a manual clock. Counter is the probe: its hooks count calls and store random
 * draws, and the tests read those members back afterwards. Calls such as engine::Instance take no
 * App and work on the current one, so the tests that create objects do so under an AppScope or
 * inside PeerHarness::With.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Singleton.h"
#include "engine/core/Store.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::App;

class Counter : public engine::Component {
 public:
  void Awake() override { ClaimInstance(*this); }
  void Update() override {
    ++updates;
    draws.push_back(app().random().Range(0, 1000));
    // Compares addresses, so it is true only when the App being stepped is itself the current one.
    seenCurrent = &App::current() == &app();
  }
  void FixedUpdate() override { ++fixed; }
  int updates = 0;
  int fixed = 0;
  bool seenCurrent = false;
  std::vector<int> draws;
};

TEST(App, TwoAppsSideBySideKeepSeparateState) {
  testing_support::PeerHarness::Options options;
  options.peers = 2;
  testing_support::PeerHarness peers(options);
  peers.With(0, [](App& app) { app.CreateObject("counter").AddComponent<Counter>(); });
  peers.With(1, [](App& app) {
    app.CreateObject("counter").AddComponent<Counter>();
    app.CreateObject("only-on-1");
    app.store().SetString("who", "one");
  });
  peers.Tick(10);

  Counter* a = nullptr;
  Counter* b = nullptr;
  // Instance is given no App: the same call yields a different Counter depending on which peer's
  // With it runs in.
  peers.With(0, [&](App&) { a = engine::Instance<Counter>(); });
  peers.With(1, [&](App&) { b = engine::Instance<Counter>(); });
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);  // each App holds its own singleton
  EXPECT_EQ(a->updates, 10);
  EXPECT_TRUE(a->seenCurrent && b->seenCurrent);
  EXPECT_NE(a->draws, b->draws);  // different seeds
  EXPECT_EQ(peers[0].Find("only-on-1"), nullptr);
  EXPECT_NE(peers[1].Find("only-on-1"), nullptr);
  EXPECT_FALSE(peers[0].store().HasKey("who"));
  EXPECT_NE(peers[0].store().file(), peers[1].store().file());
}

TEST(App, TheSameSeedGivesTheSameRun) {
  std::vector<int> runs[2];
  // Each pass builds a fresh folder and App, so the seed is what the two runs share. The draws are
  // copied out before the pass ends because the Counter goes away with its App.
  for (auto& draws : runs) {
    testing_support::TempDir dir;
    auto options = testing_support::TestAppOptions(dir);
    options.seed = 77;
    App app(options);
    engine::AppScope scope(app);
    auto& counter = app.CreateObject("c").AddComponent<Counter>();
    app.Tick(20);
    draws = counter.draws;
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// A tick is 20 ms and the clock counts microseconds. The remainder carries over: 50000 runs two
// steps and leaves 10000, and 10000 more makes the third. The stall owes 500 steps but runs only
// maxStepsPerFrame.
TEST(App, FixedStepsCatchUpWithTheClockButAStallIsClamped) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto& counter = app.CreateObject("c").AddComponent<Counter>();
  auto* clock = app.manualClock();
  clock->Advance(50000);  // 2.5 ticks owed
  app.Frame();
  EXPECT_EQ(counter.fixed, 2);
  clock->Advance(10000);  // the half tick left plus half a tick
  app.Frame();
  EXPECT_EQ(counter.fixed, 3);
  clock->Advance(10'000'000);  // a ten-second stall
  app.Frame();
  EXPECT_EQ(counter.fixed, 3 + app.options().maxStepsPerFrame);
  EXPECT_EQ(app.time().tick(), counter.fixed);
  EXPECT_NEAR(app.time().fixedTime(), counter.fixed * 0.02, 1e-9);
  // After the stall deltaTime covers the steps that really ran, not the ten seconds the clock
  // moved.
  EXPECT_FLOAT_EQ(app.time().deltaTime(),
                  0.02f * static_cast<float>(app.options().maxStepsPerFrame));
}

// Waits counted in ticks cover at least the time asked for: a part tick is a whole one, and
// float noise on an exact number of ticks adds none.
TEST(Time, SecondsToTicksRoundsUpToWholeTicks) {
  struct Case {
    double seconds;
    int64_t ticks;
  };
  // 0.15 s is 7.5 ticks and gives 8, 0.021 s is 1.05 ticks and gives 2, while 0.1 s plus 1e-12
  // stays at 5. A negative time gives 0.
  for (Case c : {Case{0.0, 0}, Case{-1.0, 0}, Case{0.1, 5}, Case{0.3, 15}, Case{0.5, 25},
                 Case{0.15, 8}, Case{0.02, 1}, Case{0.021, 2}, Case{0.1 + 1e-12, 5}}) {
    EXPECT_EQ(engine::Time::SecondsToTicks(c.seconds), c.ticks) << c.seconds << " s";
  }
}

// Makes another service the first time it delivers, as services made on first use do.
class Late : public engine::AppService {
 public:
  void OnDeliver() override { ++delivered; }
  int delivered = 0;
};
class Maker : public engine::AppService {
 public:
  explicit Maker(App& app) : app_(app) {}
  void OnDeliver() override {
    // made_ outlives the call, so all 64 are added during the first delivery and none later. That
    // many additions can force a list to grow while its hooks are being run.
    for (int i = 0; i < 64 && made_ < 64; ++i, ++made_) app_.AddService(std::make_unique<Late>());
  }

 private:
  App& app_;
  int made_ = 0;
};

TEST(App, AServiceAddedDuringAHookTakesPartFromThenOn) {
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  app.AddService(std::make_unique<Maker>(app));
  app.Tick(2);
  // Two deliveries in two ticks mean that a Late made in the first tick was already called in that
  // tick.
  EXPECT_EQ(app.Service<Late>()->delivered, 2);
}

TEST(App, CurrentIsOnlySetWhileAnAppSteps) {
  EXPECT_EQ(App::currentOrNull(), nullptr);
  EXPECT_THROW(App::current(), std::logic_error);
  testing_support::TempDir dir;
  App app(testing_support::TestAppOptions(dir));
  {
    engine::AppScope scope(app);
    EXPECT_EQ(&App::current(), &app);
  }
  EXPECT_EQ(App::currentOrNull(), nullptr);
}

}  // namespace
