// Frame time and draw calls of the demo course with 20 characters at 1280x720. Needs a display:
// run it under xvfb-run (Mesa's software renderer) or on a desktop.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/anim/AnimComponents.h"
#include "engine/audio/AudioComponents.h"
#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputControls.h"
#include "engine/physics/PhysicsComponents.h"
#include "engine/platform/Window.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiComponents.h"
#include "game/player/PlayerComponents.h"
#include "net/view/NetComponents.h"

namespace {

constexpr int kCharacters = 20;

std::unique_ptr<engine::App> MakeApp(const std::filesystem::path& userDir) {
  auto registry = std::make_shared<engine::ComponentRegistry>();
  engine::RegisterRenderComponents(*registry);
  engine::RegisterRenderSceneComponents(*registry);
  engine::RegisterUiComponents(*registry);
  engine::RegisterPhysicsComponents(*registry);
  engine::RegisterAudioComponents(*registry);
  // The demo's own character, camera rig and touch controls.
  engine::RegisterAnimComponents(*registry);
  engine::RegisterInputComponents(*registry);
  net::RegisterNetComponents(*registry);
  game::RegisterPlayerComponents(*registry);
  engine::AppOptions options;
  options.dataDir = PARTYRUN_SOURCE_DATA;
  options.userDataDir = userDir;
  options.clock = std::make_shared<engine::ManualClock>();
  options.registry = registry;
  options.logToConsole = false;
  return std::make_unique<engine::App>(std::move(options));
}

void BM_DemoFrame(benchmark::State& state) {
  auto userDir = std::filesystem::temp_directory_path() / "partyrun-bench-render";
  std::filesystem::create_directories(userDir);
  auto app = MakeApp(userDir);
  engine::AppScope scope(*app);
  engine::InstallUi(*app);  // the HUD is laid out and drawn as in the game
  std::string error;
  engine::WindowOptions windowOptions;
  windowOptions.vSync = false;  // measure the drawing, not the display's refresh
  auto window = engine::Window::Create(*app, windowOptions, &error);
  if (!window) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  auto& win = app->AddService(std::move(window));
  auto renderer = engine::GlRenderer::Create(*app, win, &error);
  if (!renderer) {
    state.SkipWithError(("no renderer: " + error).c_str());
    return;
  }
  auto& gl = app->AddService(std::move(renderer));
  if (!app->scenes().LoadSceneImmediately("Demo")) {
    state.SkipWithError("the demo scene did not load");
    return;
  }
  // The scene's own character and 19 more in rows behind it, as a full room lines up.
  for (int i = 1; i < kCharacters; ++i) {
    float x = static_cast<float>(i % 5) * 1.6f - 3.2f;
    float z = 2.0f + static_cast<float>(i / 5) * 2.0f;
    app->Instantiate("DemoCharacter", engine::Vec3(x, 0.0f, z));
  }
  app->Tick();
  for (auto _ : state) {
    app->Tick();
    glFinish();  // count the frame as drawn only when the GPU (or llvmpipe) is done with it
  }
  state.counters["draw_calls"] = gl.stats().drawCalls;
  state.counters["meshes"] = gl.stats().meshes;
  state.counters["width"] = win.pixelWidth();
  state.counters["height"] = win.pixelHeight();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
