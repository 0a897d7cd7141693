// A round on a real course played by a person: `partyrun --round RampRush --bots 19` in a window,
// driven through SDL events pushed into the window's queue. The character is held through the
// countdown, runs on the keys (or the touch stick with --handheld), the orbit camera stays at
// its back and pulls in when a wall stands behind it, and once the character is through the
// finish the spectate panel switches between the others.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <glm/glm.hpp>

#include "apps/partyrun/GameSetup.h"
#include "apps/partyrun/RoundRunner.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Window.h"
#include "engine/render/GlRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/SpectateManager.h"
#include "game/match/RunTimeManager.h"
#include "game/player/CameraCollision.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerMovement.h"
#include "game/round/Round.h"
#include "tests/e2e/Programs.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Vec3;
using game::RoundPhase;

Vec3 Flat(Vec3 v) {
  return Vec3(v.x, 0.0f, v.z);
}

// The round in a window, stepped frame by frame as the program's loop steps it.
class RoundPlay {
 public:
  explicit RoundPlay(bool handheld) {
    game::RoundRunner::Options options;
    options.mapName = "RampRush";
    options.bots = 19;
    options.seed = 7;
    // The player should be through among the first: easy bots leave the banner to them.
    options.difficulty = "easy";
    options.dataDir = testing_support::SourceDataDir();
    options.userDataDir = dir_.path();
    options.logFile = (dir_.path() / "partyrun.log").string();
    options.registry = partyrun::GameSetup::MakeRegistry();
    if (handheld) options.settings.Set(engine::Input::kDeviceKindSetting, "handheld");
    options.localPlays = true;
    options.addWindow = [this](engine::App& app) {
      std::string error;
      auto window = engine::Window::Create(app, engine::WindowOptions{}, &error);
      if (!window) {
        error_ = error;
        return false;
      }
      window_ = &app.AddService(std::move(window));
      auto renderer = engine::GlRenderer::Create(app, *window_, &error);
      if (!renderer) {
        error_ = error;
        return false;
      }
      renderer_ = &app.AddService(std::move(renderer));
      return true;
    };
    runner_ = std::make_unique<game::RoundRunner>(std::move(options));
  }

  ::testing::AssertionResult Begin() {
    std::ostringstream err;
    if (int failed = runner_->Begin(err)) {
      std::ifstream log(dir_.path() / "partyrun.log");
      std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      return ::testing::AssertionFailure()
             << "exit " << failed << ": " << err.str() << error_ << "\n"
             << lines;
    }
    return ::testing::AssertionSuccess();
  }

  engine::App& app() { return runner_->app(); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) runner_->Step();
  }
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
      if (done()) return true;
      runner_->Step();
    }
    return done();
  }
  bool Done() const { return runner_->Done(); }

  game::Round& round() { return game::Round::Of(app()); }
  game::PlayerMovement* character() { return game::FindLocalCharacter(app()); }
  Vec3 position() { return character()->transform().position(); }
  game::PlayerCamera* camera() { return app().FindObjectOfType<game::PlayerCamera>(); }
  game::CameraCollision* lens() { return app().FindObjectOfType<game::CameraCollision>(); }
  game::SpectateManager* spectator() { return app().FindObjectOfType<game::SpectateManager>(); }

  void Key(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.windowID = SDL_GetWindowID(window_->native());
    e.key.keysym.sym = key;
    Push(e);
  }
  void TapKey(SDL_Keycode key) {
    Key(key, true);
    Step(1);
    Key(key, false);
    Step(1);
  }
  // The mouse moved by (dx, dy) points; a locked pointer reports only the motion.
  void MouseMove(int x, int y, int dx, int dy, bool pressed = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window_->native());
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    e.motion.state = pressed ? SDL_BUTTON_LMASK : 0;
    Push(e);
  }
  void MouseButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(window_->native());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  // The centre of an element, in window points.
  std::pair<int, int> Centre(engine::GameObject& element) {
    auto* rect = element.GetComponent<engine::RectTransform>();
    engine::Rect r = rect->ScreenRect();
    float scale = window_->pixelScale();
    return {static_cast<int>((r.x + r.width / 2) / scale),
            static_cast<int>((r.y + r.height / 2) / scale)};
  }

  // The next drawn frame, as a PNG in the screenshot folder (PARTYRUN_SHOTS_DIR, else the test's
  // own folder).
  std::filesystem::path Shoot(const std::string& name) {
    const char* shots = std::getenv("PARTYRUN_SHOTS_DIR");
    std::filesystem::path folder = shots ? std::filesystem::path(shots) : dir_.path();
    std::filesystem::create_directories(folder);
    auto file = folder / name;
    renderer_->CaptureNextFrame(file.string());
    Step(1);
    return file;
  }
  bool shotOk() const { return renderer_->lastCaptureOk(); }

 private:
  static void Push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  testing_support::TempDir dir_{"partyrun-e2e-round"};
  std::unique_ptr<game::RoundRunner> runner_;
  engine::Window* window_ = nullptr;
  engine::GlRenderer* renderer_ = nullptr;
  std::string error_;
};

// The camera stands behind the character: the way from the character to the camera points
// against the character's heading.
float Behind(RoundPlay& s) {
  Vec3 back = Flat(s.lens()->transform().position() - s.position());
  Vec3 forward = Flat(s.character()->transform().forward());
  return glm::dot(glm::normalize(back), glm::normalize(forward));
}

constexpr int kStickX = 190;
constexpr int kStickY = 720 - 190;

// Forward, steering back towards the middle of the course (x = 0) as a person would.
void Steer(RoundPlay& s, bool handheld, bool& left, bool& right) {
  float x = s.position().x;
  if (handheld) {
    int dx = static_cast<int>(std::clamp(-x * 40.0f, -70.0f, 70.0f));
    s.MouseMove(kStickX + dx, kStickY - 100, dx, 0, true);
    return;
  }
  bool wantRight = x < -0.6f;
  bool wantLeft = x > 0.6f;
  if (wantRight != right) s.Key(SDLK_d, wantRight);
  if (wantLeft != left) s.Key(SDLK_a, wantLeft);
  right = wantRight;
  left = wantLeft;
}

void RunFor(
    RoundPlay& s, bool handheld, int frames,
    const std::function<bool()>& until = [] { return false; }) {
  bool left = false;
  bool right = false;
  for (int i = 0; i < frames && !until(); ++i) {
    Steer(s, handheld, left, right);
    s.Step(1);
  }
  if (left) s.Key(SDLK_a, false);
  if (right) s.Key(SDLK_d, false);
}

class RoundPlayTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (e2e::HasDisplay()) {
      session_ = std::make_unique<RoundPlay>(GetParam());
      ASSERT_TRUE(session_->Begin());
      return;
    }
    if (!e2e::OnPath("xvfb-run")) GTEST_SKIP() << "no display and no xvfb-run (package xvfb)";
    EXPECT_TRUE(e2e::RunCurrentTestUnderXvfb()) << "failed on the virtual display (output above)";
  }
  RoundPlay* session() { return session_.get(); }

  std::unique_ptr<RoundPlay> session_;
};

TEST_P(RoundPlayTest, APersonPlaysTheRoundFromTheCountdownToTheSpectatePanel) {
  RoundPlay* s = session();
  if (!s) return;
  bool handheld = GetParam();
  ASSERT_TRUE(s->StepUntil(
      [&] { return s->round().phase() == RoundPhase::Countdown && s->character(); }, 60.0))
      << "the intro never ended in the countdown";
  Vec3 start = s->position();
  // Forward is held from the first step of the countdown: the character waits for "GOOO!".
  int stickX = kStickX;
  int stickY = kStickY;
  if (handheld) {
    s->MouseButton(true, stickX, stickY);
    s->Step(1);
    s->MouseMove(stickX, stickY - 100, 0, -100, true);
  } else {
    s->Key(SDLK_w, true);
  }
  ASSERT_TRUE(s->StepUntil([&] { return s->round().phase() == RoundPhase::Running; }, 10.0));
  EXPECT_LT(glm::length(Flat(s->position() - start)), 0.1f) << "moved during the countdown";
  EXPECT_EQ(s->camera()->target.Get(), &s->character()->transform().GetChild(0).gameObject());
  EXPECT_EQ(engine::Input::Of(s->app()).cursorLocked(), !handheld);

  RunFor(*s, handheld, 100);
  Vec3 run = s->position() - start;
  EXPECT_GT(run.z, 8.0f) << "ran " << run.x << ", " << run.z;
  EXPECT_LT(std::abs(s->position().x), 2.0f) << "off the middle of the course";
  EXPECT_LT(Behind(*s), -0.9f) << "the camera is not at the character's back";
  auto shot = s->Shoot(handheld ? "round-handheld-player-camera.png" : "round-player-camera.png");
  EXPECT_TRUE(s->shotOk()) << shot;

  // A look to the side: the mouse (the look pad by touch) turns the rig.
  float yaw = s->camera()->rotationY();
  for (int i = 0; i < 5; ++i) {
    if (handheld) {
      if (i == 0) s->MouseButton(true, 1000, 300);
      s->MouseMove(1000 + 6 * (i + 1), 300, 6, 0, true);
    } else {
      s->MouseMove(640, 360, 10, 0);
    }
    s->Step(1);
  }
  if (handheld) s->MouseButton(false, 1030, 300);
  s->Step(1);
  EXPECT_GT(s->camera()->rotationY() - yaw, 10.0f) << "the view did not turn";
  // And back, to run on along the course.
  for (int i = 0; i < 5; ++i) {
    if (handheld) {
      if (i == 0) s->MouseButton(true, 1030, 300);
      s->MouseMove(1030 - 6 * (i + 1), 300, -6, 0, true);
    } else {
      s->MouseMove(640, 360, -10, 0);
    }
    s->Step(1);
  }
  if (handheld) s->MouseButton(false, 1000, 300);
  s->Step(20);
  EXPECT_NEAR(s->camera()->rotationY(), yaw, 1.0f);

  // A wall right behind the character, which stops: the camera is pulled in front of it.
  auto letGo = [&] {
    if (handheld) {
      s->MouseButton(false, stickX, stickY - 100);
    } else {
      s->Key(SDLK_w, false);
    }
  };
  auto runOn = [&] {
    if (handheld) {
      s->MouseButton(true, stickX, stickY);
      s->Step(1);
      s->MouseMove(stickX, stickY - 100, 0, -100, true);
    } else {
      s->Key(SDLK_w, true);
    }
  };
  letGo();
  s->Step(40);
  engine::GameObject* wall = nullptr;
  {
    engine::AppScope scope(s->app());
    Vec3 back = -glm::normalize(Flat(s->lens()->transform().position() - s->position()));
    wall = &s->app().CreateObject("TestWall");
    wall->transform().SetPosition(s->position() - back * 3.0f + Vec3(0.0f, 1.0f, 0.0f));
    wall->transform().SetRotation(engine::LookRotation(back));
    wall->AddComponent<engine::BoxCollider>().SetSize(Vec3(10.0f, 10.0f, 0.4f));
  }
  s->Step(1);
  float before = s->lens()->maxDistance;
  s->Step(5);
  EXPECT_LT(s->lens()->distance, 0.6f * before) << "the camera stays behind the wall";
  EXPECT_LT(glm::length(s->lens()->transform().localPosition()), 0.75f * before);
  {
    engine::AppScope scope(s->app());
    s->app().Destroy(*wall);
  }
  runOn();

  // On to the finish: the test puts the character on the last stretch, where it runs through.
  auto* match = game::RunTimeManager::Instance();
  {
    engine::AppScope scope(s->app());
    Vec3 finish = s->app().Find("Finish")->transform().position();
    auto* body = s->character()->body();
    body->SetPosition(Vec3(0.0f, 1.0f, finish.z - 8.0f));
    body->SetVelocity(Vec3(0.0f));
  }
  auto through = [&] {
    const auto& q = match->qualifiedNames();
    return std::find(q.begin(), q.end(), game::RoundRunner::kLocalNickname) != q.end() ||
           s->round().phase() != RoundPhase::Running;
  };
  RunFor(*s, handheld, 10 * 50, through);
  ASSERT_TRUE(through());
  ASSERT_EQ(s->round().phase(), RoundPhase::Running)
      << "the round ended before the player was through";
  letGo();
  ASSERT_TRUE(s->StepUntil([&] { return s->spectator()->spectating(); }, 5.0))
      << "no spectate panel after the finish";

  game::SpectateManager* spectator = s->spectator();
  int first = spectator->currentIndex;
  ASSERT_GE(spectator->targetCameras.size(), 2u);
  // From the first target on: forward, then back.
  if (first > 0) {
    spectator->SetTargetCamera(0);
    first = 0;
  }
  engine::GameObject* watched = s->camera()->target.Get();
  if (handheld) {
    auto [x, y] = s->Centre(spectator->nextBtn.Get()->gameObject());
    s->MouseButton(true, x, y);
    s->Step(1);
    s->MouseButton(false, x, y);
    s->Step(2);
  } else {
    s->TapKey(SDLK_e);
  }
  EXPECT_EQ(spectator->currentIndex, first + 1);
  EXPECT_NE(s->camera()->target.Get(), watched);
  EXPECT_EQ(s->camera()->target.Get(), spectator->targetCameras[first + 1].Get());
  shot = s->Shoot(handheld ? "round-handheld-spectating.png" : "round-spectating.png");
  EXPECT_TRUE(s->shotOk()) << shot;
  if (handheld) {
    auto [x, y] = s->Centre(spectator->prevBtn.Get()->gameObject());
    s->MouseButton(true, x, y);
    s->Step(1);
    s->MouseButton(false, x, y);
    s->Step(2);
  } else {
    s->TapKey(SDLK_q);
  }
  EXPECT_EQ(spectator->currentIndex, first);
  EXPECT_EQ(s->camera()->target.Get(), watched);
}

INSTANTIATE_TEST_SUITE_P(Devices, RoundPlayTest, ::testing::Values(false, true),
                         [](const auto& info) {
                           return info.param ? "Touch" : "KeyboardAndMouse";
                         });

}  // namespace
