// Frame time and draw calls of the demo course with 20 characters at 1280x720, per quality level
// (the game's Low, Medium and High: 0, 2 and 5). Needs a display: run it under xvfb-run (Mesa's
// software renderer) or on a desktop.
//
// One App with one window serves every run. A process that opens and closes windows one after
// another crashes now and then inside Mesa (llvmpipe, 22.x) while glXDestroyContext frees the
// context, from about the second window on, with or without llvmpipe's threads and shader cache;
// under AddressSanitizer (whose quarantine keeps freed memory from being reused) it never does and
// no error shows in our code, so it is a use after free in the driver. The game opens one window
// per process, and so does this benchmark.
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
#include "engine/render/RenderQuality.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiComponents.h"
#include "game/player/PlayerComponents.h"
#include "net/view/NetComponents.h"

namespace {

constexpr int kCharacters = 20;

// The demo course in a window, made once for the whole process.
class DemoWindow {
 public:
  explicit DemoWindow(const std::filesystem::path& userDir) {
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
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::AppScope scope(*app_);
    engine::InstallUi(*app_);  // the HUD is laid out and drawn as in the game
    engine::WindowOptions windowOptions;
    windowOptions.vSync = false;  // measure the drawing, not the display's refresh
    auto window = engine::Window::Create(*app_, windowOptions, &problem_);
    if (!window) {
      problem_ = "no window: " + problem_;
      return;
    }
    window_ = &app_->AddService(std::move(window));
    auto renderer = engine::GlRenderer::Create(*app_, *window_, &problem_);
    if (!renderer) {
      problem_ = "no renderer: " + problem_;
      return;
    }
    renderer_ = &app_->AddService(std::move(renderer));
    engine::LogCapture log(app_->log());
    if (!app_->scenes().LoadSceneImmediately("Demo")) {
      auto lines = log.Texts();
      problem_ = "the demo scene did not load: " + (lines.empty() ? std::string() : lines.back());
      return;
    }
    // The scene's own character and 19 more in rows behind it, as a full room lines up.
    for (int i = 1; i < kCharacters; ++i) {
      float x = static_cast<float>(i % 5) * 1.6f - 3.2f;
      float z = 2.0f + static_cast<float>(i / 5) * 2.0f;
      app_->Instantiate("DemoCharacter", engine::Vec3(x, 0.0f, z));
    }
    ready_ = true;
  }

  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }
  engine::App& app() { return *app_; }
  engine::Window& window() { return *window_; }
  engine::GlRenderer& renderer() { return *renderer_; }

 private:
  std::unique_ptr<engine::App> app_;
  engine::Window* window_ = nullptr;
  engine::GlRenderer* renderer_ = nullptr;
  std::string problem_;
  bool ready_ = false;
};

// Argument 0: the quality level. Argument 1, when not -1, turns ambient occlusion off (0) or on
// (1) whatever the level, to tell its share of the frame from the anti-aliasing's.
void DemoFrame(benchmark::State& state, DemoWindow& demo) {
  if (!demo.ready()) {
    state.SkipWithError(demo.problem().c_str());
    return;
  }
  engine::App& app = demo.app();
  engine::AppScope scope(app);
  engine::Screen::Of(app).qualityLevel = static_cast<int>(state.range(0));
  auto& graphics = engine::GraphicsSettings::Of(app);
  graphics.ambientOcclusion.reset();
  if (state.range(1) >= 0) graphics.ambientOcclusion = state.range(1) > 0;
  app.Tick(2);  // the level's buffers are made before timing starts
  auto& gl = demo.renderer();
  for (auto _ : state) {
    app.Tick();
    glFinish();  // count the frame as drawn only when the GPU (or llvmpipe) is done with it
  }
  state.counters["draw_calls"] = gl.stats().drawCalls;
  state.counters["meshes"] = gl.stats().meshes;
  state.counters["shadow_map"] = gl.shadowMapSize();
  state.counters["msaa"] = gl.antiAliasingSamples();
  state.counters["ao"] = gl.quality().ambientOcclusion ? 1 : 0;
  state.counters["width"] = demo.window().pixelWidth();
  state.counters["height"] = demo.window().pixelHeight();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto userDir = std::filesystem::temp_directory_path() / "partyrun-bench-render";
  std::filesystem::create_directories(userDir);
  DemoWindow demo(userDir);
  benchmark::RegisterBenchmark("BM_DemoFrame",
                               [&demo](benchmark::State& state) { DemoFrame(state, demo); })
      ->ArgNames({"quality", "ao"})
      ->Args({0, -1})
      ->Args({2, -1})
      ->Args({5, -1})
      ->Args({2, 0})
      ->Args({5, 0})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
