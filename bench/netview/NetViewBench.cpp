// 20 peers in one process, each owning one streamed character that runs in a circle: the cost of a
// frame per peer, relay and in-memory network included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "net/view/NetComponents.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "tests/support/RoomHarness.h"

namespace {

// Each peer runs a Runner on its copy of every character, so Update returns early unless the view
// is this peer's own. Without that check a peer would also steer the characters the others stream
// to it.
class Runner : public engine::Component {
 public:
  void Update() override {
    auto* view = GetComponent<net::NetworkView>();
    if (!view || !view->IsMine()) return;
    angle += app().time().deltaTime();
    // The circle has radius 10 about the world origin and turns one radian per second, a lap in
    // about 6.3 s, so the transform keeps changing.
    transform().SetPosition(engine::Vec3(std::cos(angle) * 10.0f, 0.0f, std::sin(angle) * 10.0f));
  }
  float angle = 0.0f;
};

void StreamedCharacters(benchmark::State& state) {
  const int peers = static_cast<int>(state.range(0));
  auto registry = std::make_shared<engine::ComponentRegistry>();
  net::RegisterNetComponents(*registry);
  // The template below names its components by string, so this name has to match its "Runner"
  // entry.
  registry->Register<Runner>("Runner");
  testing_support::RoomHarness::Options options;
  options.peers.peers = peers;
  options.peers.registry = registry;
  options.peers.setUp = [](engine::App& app, int) {
    app.templates().Add(
        "Character",
        nlohmann::json{{"object",
                        {{"name", "Character"},
                         {"components", nlohmann::json::array({{{"type", "NetworkView"}},
                                                               {{"type", "TransformView"}},
                                                               {{"type", "Runner"}}})}}}});
  };
  testing_support::RoomHarness h(options);
  if (!h.ConnectAll() || !h.JoinAll("bench")) {
    state.SkipWithError("peers did not join");
    return;
  }
  for (int i = 0; i < peers; ++i) {
    h.peers().With(static_cast<size_t>(i), [](engine::App& app) {
      // Run inside each peer's own app, so that every peer spawns one character.
      app.Service<net::NetworkService>()->Instantiate("Character", engine::Vec3(0.0f),
                                                      engine::QuatIdentity());
    });
  }
  h.Tick(100);  // everyone sees everyone
  auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) h.Tick();
  double elapsedUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
  // Wall time is split over iterations and peers: 1000 frames in 4 s with 20 peers give 4,000,000
  // / 20,000 = 200 us.
  state.counters["per_peer_frame_us"] =
      elapsedUs / (static_cast<double>(state.iterations()) * peers);
}
BENCHMARK(StreamedCharacters)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
