// The demo course played through the desktop path: SDL events pushed into the window's event
// queue reach the character through the engine's input, the InputManager and PlayerMovement.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include <glm/glm.hpp>

#include "apps/partyrun/GameSetup.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Window.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"
#include "tests/e2e/Programs.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Vec3;

// Window points of the touch controls as the demo lays them out on a 1280x720 window.
constexpr int kStickX = 190;
constexpr int kStickY = 720 - 190;
constexpr int kJumpButtonX = 1280 - 150;
constexpr int kJumpButtonY = 720 - 230;

// The partyrun client on the demo course, in a window, stepped by hand.
class DemoSession {
 public:
  explicit DemoSession(bool handheld) {
    auto options = testing_support::TestAppOptions(dir_, partyrun::GameSetup::MakeRegistry());
    options.dataDir = testing_support::SourceDataDir();
    if (handheld) options.settings.Set(engine::Input::kDeviceKindSetting, "handheld");
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::AppScope scope(*app_);
    servicesUp_ = setup_.AddServices(*app_, {});
    std::string error;
    auto window = engine::Window::Create(*app_, engine::WindowOptions{}, &error);
    if (!window) {
      windowError_ = error;
      return;
    }
    window_ = &app_->AddService(std::move(window));
    loaded_ = app_->scenes().LoadSceneImmediately("Demo");
  }

  // Ready once the course is loaded and the character stands on it, spawned in its own room.
  ::testing::AssertionResult Start() {
    if (!servicesUp_) return ::testing::AssertionFailure() << "the game's services did not start";
    if (!window_) return ::testing::AssertionFailure() << "no window: " << windowError_;
    if (!loaded_) return ::testing::AssertionFailure() << "the demo scene did not load";
    // The room service answers in wall-clock time, so the frames wait for it a little.
    for (int i = 0; i < 1000 && !(character() && character()->grounded); ++i) {
      Tick(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!character()) return ::testing::AssertionFailure() << "no character was spawned";
    if (!character()->grounded) {
      return ::testing::AssertionFailure() << "the character never landed";
    }
    if (character()->view()->ViewId() == 0) {
      return ::testing::AssertionFailure() << "the character is not a network object";
    }
    // Settles, and lets the dive's cooldown from the start of the run pass.
    Tick(30);
    return ::testing::AssertionSuccess();
  }

  game::PlayerMovement* character() { return game::FindLocalCharacter(*app_); }
  Vec3 position() { return character()->body()->position(); }

  void Tick(int frames) {
    engine::AppScope scope(*app_);
    app_->Tick(frames);
  }

  void Key(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.windowID = SDL_GetWindowID(window_->native());
    e.key.keysym.sym = key;
    Push(e);
  }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(e);
  }
  void Stick(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    Push(e);
  }
  void Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = SDL_GetWindowID(window_->native());
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.windowID = SDL_GetWindowID(window_->native());
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
    }
    Push(e);
  }

 private:
  static void Push(SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  testing_support::TempDir dir_{"partyrun-e2e-demo"};
  partyrun::GameSetup setup_;
  std::unique_ptr<engine::App> app_;
  engine::Window* window_ = nullptr;
  std::string windowError_;
  bool servicesUp_ = false;
  bool loaded_ = false;
};

// One way of playing: what a player presses, and lets go of.
struct Control {
  const char* name;
  bool handheld;
  std::function<void(DemoSession&)> press;
  std::function<void(DemoSession&)> release;
};

struct Case {
  Control control;
  Vec3 direction{0.0f};  // for runs: where the character should go (the camera looks along +z)
};

// Test names and messages show the control, not the bytes of the case.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.control.name;
}

std::string NameOf(const ::testing::TestParamInfo<Case>& info) {
  return info.param.control.name;
}

Control KeyControl(const char* name, SDL_Keycode key) {
  return {name, false, [key](DemoSession& s) { s.Key(key, true); },
          [key](DemoSession& s) { s.Key(key, false); }};
}
Control PadButton(const char* name, SDL_GameControllerButton button) {
  return {name, false, [button](DemoSession& s) { s.Button(button, true); },
          [button](DemoSession& s) { s.Button(button, false); }};
}
Control PadStick(const char* name, SDL_GameControllerAxis axis, Sint16 value) {
  return {name, false, [axis, value](DemoSession& s) { s.Stick(axis, value); },
          [axis](DemoSession& s) { s.Stick(axis, 0); }};
}
// The mouse stands in for a finger on a desktop that plays as a handheld (--handheld).
Control TouchStick(const char* name, int dx, int dy) {
  return {name, true,
          [dx, dy](DemoSession& s) {
            s.Mouse(SDL_MOUSEBUTTONDOWN, kStickX, kStickY);
            s.Tick(1);
            s.Mouse(SDL_MOUSEMOTION, kStickX + dx, kStickY + dy);
          },
          [dx, dy](DemoSession& s) { s.Mouse(SDL_MOUSEBUTTONUP, kStickX + dx, kStickY + dy); }};
}
Control TouchJumpButton() {
  return {"TouchJumpButton", true,
          [](DemoSession& s) { s.Mouse(SDL_MOUSEBUTTONDOWN, kJumpButtonX, kJumpButtonY); },
          [](DemoSession& s) { s.Mouse(SDL_MOUSEBUTTONUP, kJumpButtonX, kJumpButtonY); }};
}

// Each case plays in a session of its own, on this process's display or, without one, in a copy
// of the test process under xvfb-run.
class DemoTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (e2e::HasDisplay()) {
      session_ = std::make_unique<DemoSession>(GetParam().control.handheld);
      ASSERT_TRUE(session_->Start());
      return;
    }
    if (!e2e::OnPath("xvfb-run")) GTEST_SKIP() << "no display and no xvfb-run (package xvfb)";
    EXPECT_TRUE(e2e::RunCurrentTestUnderXvfb()) << "failed on the virtual display (output above)";
  }
  // Null when the case ran in the copy.
  DemoSession* session() { return session_.get(); }
  void Press() { GetParam().control.press(*session_); }
  void Release() { GetParam().control.release(*session_); }

 private:
  std::unique_ptr<DemoSession> session_;
};

class DemoRun : public DemoTest {};

TEST_P(DemoRun, TheCharacterRunsWhereTheControlPoints) {
  DemoSession* s = session();
  if (!s) return;
  Vec3 from = s->position();
  Press();
  // 30 frames: about 4.8 m at the top speed of 12 m/s, still on the open ground of the start.
  s->Tick(30);
  Vec3 moved = s->position() - from;
  Release();
  moved.y = 0.0f;
  Vec3 want = GetParam().direction;
  float along = glm::dot(moved, want);
  EXPECT_GT(along, 2.0f) << "moved " << moved.x << ", " << moved.z;
  EXPECT_LT(glm::length(moved - want * along), 0.5f) << "moved " << moved.x << ", " << moved.z;
  // Letting go brakes on the ground.
  s->Tick(40);
  EXPECT_LT(glm::length(s->character()->body()->velocity()), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, DemoRun,
    ::testing::Values(
        Case{KeyControl("W", SDLK_w), Vec3(0, 0, 1)},
        Case{KeyControl("UpArrow", SDLK_UP), Vec3(0, 0, 1)},
        Case{KeyControl("S", SDLK_s), Vec3(0, 0, -1)}, Case{KeyControl("D", SDLK_d), Vec3(1, 0, 0)},
        Case{KeyControl("LeftArrow", SDLK_LEFT), Vec3(-1, 0, 0)},
        Case{PadStick("PadStickUp", SDL_CONTROLLER_AXIS_LEFTY, -32767), Vec3(0, 0, 1)},
        Case{PadStick("PadStickRight", SDL_CONTROLLER_AXIS_LEFTX, 32767), Vec3(1, 0, 0)},
        Case{TouchStick("TouchStickUp", 0, -100), Vec3(0, 0, 1)},
        Case{TouchStick("TouchStickLeft", -100, 0), Vec3(-1, 0, 0)}),
    NameOf);

class DemoJump : public DemoTest {};

TEST_P(DemoJump, TheCharacterJumpsAndLands) {
  DemoSession* s = session();
  if (!s) return;
  float ground = s->position().y;
  Press();
  s->Tick(1);
  Release();
  float top = ground;
  for (int i = 0; i < 60; ++i) {
    s->Tick(1);
    top = std::max(top, s->position().y);
  }
  // The template's jump rises 1.16 m at the course's gravity.
  EXPECT_GT(top - ground, 0.8f);
  EXPECT_TRUE(s->character()->grounded);
  EXPECT_NEAR(s->position().y, ground, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Controls, DemoJump,
                         ::testing::Values(Case{KeyControl("Space", SDLK_SPACE)},
                                           Case{PadButton("PadA", SDL_CONTROLLER_BUTTON_A)},
                                           Case{TouchJumpButton()}),
                         NameOf);

class DemoDive : public DemoTest {};

TEST_P(DemoDive, JumpingHighInTheAirDives) {
  DemoSession* s = session();
  if (!s) return;
  // Falling from 4 m up: far more clearance than a dive needs.
  auto* body = s->character()->body();
  body->SetPosition(s->position() + Vec3(0, 4, 0));
  body->SetVelocity(Vec3(0.0f));
  s->Tick(3);
  ASSERT_FALSE(s->character()->grounded);
  float fromZ = s->position().z;
  Press();
  s->Tick(1);
  Release();
  s->Tick(1);
  EXPECT_TRUE(s->character()->isDiving);
  EXPECT_GT(body->velocity().z, 4.0f);  // thrown forward, the way the character faces
  s->Tick(100);
  EXPECT_TRUE(s->character()->grounded);
  EXPECT_FALSE(s->character()->isDiving);
  EXPECT_GT(s->position().z - fromZ, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Controls, DemoDive,
                         ::testing::Values(Case{KeyControl("Space", SDLK_SPACE)},
                                           Case{TouchJumpButton()}),
                         NameOf);

}  // namespace
