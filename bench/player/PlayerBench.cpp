// Cost of the character controller: a whole frame (input, one fixed step of the world, every
// component) with N owned characters from the real template, and the controller's own share,
// its per-frame Update and its per-step FixedUpdate timed alone.
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "game/player/InputManager.h"
#include "game/player/PlayerComponents.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetComponents.h"

namespace {

// N characters owned by this peer running circles on a flat course at the maps' gravity.
class Course {
 public:
  explicit Course(int characters) {
    auto registry = std::make_shared<engine::ComponentRegistry>();
    engine::RegisterPhysicsComponents(*registry);
    engine::RegisterAnimComponents(*registry);
    engine::RegisterRenderSceneComponents(*registry);
    engine::RegisterRenderComponents(*registry);
    net::RegisterNetComponents(*registry);
    game::RegisterPlayerComponents(*registry);
    engine::AppOptions options;
    options.clock = std::make_shared<engine::ManualClock>();
    options.logToConsole = false;
    options.registry = registry;
    options.dataDir = PARTYRUN_BENCH_DATA;
    app_ = std::make_unique<engine::App>(std::move(options));
    app_->AddService(std::make_unique<engine::Physics>(*app_));
    engine::InstallAnimation(*app_);
    engine::AppScope scope(*app_);
    app_->Service<engine::Physics>()->SetGravity(engine::Vec3(0, -20, 0));
    engine::GameObject& ground = app_->CreateObject("Ground");
    ground.transform().SetPosition(engine::Vec3(0, -0.5f, 0));
    ground.AddComponent<engine::BoxCollider>().SetSize(engine::Vec3(400, 1, 400));
    app_->CreateObject("Input").AddComponent<game::InputManager>();
    engine::GameObject& rig = app_->CreateObject("CameraRig");
    for (int i = 0; i < characters; ++i) {
      engine::Vec3 at(static_cast<float>(i % 5) * 6.0f - 12.0f, 0.9f,
                      static_cast<float>(i / 5) * 6.0f);
      engine::GameObject* o = app_->Instantiate("Player", at);
      if (!o) continue;
      auto* movement = o->GetComponent<game::PlayerMovement>();
      movement->orientation.Set(&rig);
      movers_.push_back(movement);
    }
    Tick(50);  // settled on the ground
  }

  bool ok(int characters) const { return static_cast<int>(movers_.size()) == characters; }

  // Steers every character round a circle: the wanted direction turns with time.
  void Steer() {
    float t = static_cast<float>(ticks_) * 0.02f;
    auto& input = engine::Input::Of(*app_);
    input.SetAxisOverride("Horizontal", std::sin(0.5f * t));
    input.SetAxisOverride("Vertical", std::cos(0.5f * t));
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Steer();
      app_->Tick();
      ++ticks_;
    }
  }

  engine::App& app() { return *app_; }
  const std::vector<game::PlayerMovement*>& movers() const { return movers_; }

 private:
  std::unique_ptr<engine::App> app_;
  std::vector<game::PlayerMovement*> movers_;
  int64_t ticks_ = 0;
};

// One whole frame with one fixed step: input, physics, every component, animation.
void BM_Frame(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  Course course(n);
  if (!course.ok(n)) {
    state.SkipWithError("the Player template did not build");
    return;
  }
  for (auto _ : state) course.Tick();
  state.counters["characters"] = n;
}

// Times one controller call on every character, between real frames.
template <class Call>
void TimeControllerCall(benchmark::State& state, Call call) {
  int n = static_cast<int>(state.range(0));
  Course course(n);
  if (!course.ok(n)) {
    state.SkipWithError("the Player template did not build");
    return;
  }
  for (auto _ : state) {
    course.Tick();
    engine::AppScope scope(course.app());
    auto start = std::chrono::steady_clock::now();
    for (auto* m : course.movers()) call(*m);
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["characters"] = n;
}

// The controller alone: every character's per-frame Update (the takeover and round checks, the
// walk effect).
void BM_MovementUpdate(benchmark::State& state) {
  TimeControllerCall(state, [](auto& m) { m.Update(); });
}

// The controller alone: every character's per-step FixedUpdate (input, grounding ray, steering,
// levelling, look-frame velocity, counter movement, slope ray, drive force).
void BM_MovementFixedUpdate(benchmark::State& state) {
  TimeControllerCall(state, [](auto& m) { m.FixedUpdate(); });
}

}  // namespace

BENCHMARK(BM_Frame)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
// A fixed number of frames: each timed call also costs a whole untimed frame, so a call of a few
// nanoseconds would otherwise run the library's search for an iteration count for many minutes.
constexpr int kTimedFrames = 2000;
BENCHMARK(BM_MovementUpdate)
    ->Arg(1)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(kTimedFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovementFixedUpdate)
    ->Arg(1)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(kTimedFrames)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
