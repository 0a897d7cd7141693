// The cost of the frame loop itself: an empty frame, and a frame of 10 000 objects that each
// have one component with an Update.
#include <benchmark/benchmark.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "tests/support/PeerHarness.h"

namespace {

class Spinner : public engine::Component {
 public:
  void Update() override {
    angle += app().time().deltaTime() * 90.0f;
    if (angle > 360.0f) angle -= 360.0f;
  }
  float angle = 0.0f;
};

void EmptyFrame(benchmark::State& state) {
  testing_support::TempDir dir;
  engine::App app(testing_support::TestAppOptions(dir));
  for (auto _ : state) app.Tick();
}
BENCHMARK(EmptyFrame);

void FrameWithUpdates(benchmark::State& state) {
  testing_support::TempDir dir;
  engine::App app(testing_support::TestAppOptions(dir));
  {
    engine::AppScope scope(app);
    for (int i = 0; i < state.range(0); ++i) {
      app.CreateObject("spinner").AddComponent<Spinner>();
    }
  }
  app.Tick();  // everything has started
  for (auto _ : state) app.Tick();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FrameWithUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
