// Turning the lobby's preview character by dragging it, and the spin it keeps after release.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDriver.h"
#include "game/GameComponents.h"
#include "game/customise/DragRotate.h"
#include "tests/support/PeerHarness.h"

namespace game {
namespace {

// The character's turn about its up axis, in degrees, between -180 and 180.
float Yaw(const engine::GameObject& object) {
  return object.transform().eulerAngles().y;
}

// Brings a difference of two yaws into -180 to 180, since eulerAngles jumps at the half turn. A
// turn from 170 to -170 gives start - now = 340, and the remainder by 360 is -20, the short way
// round.
float Wrap(float degrees) {
  return std::remainder(degrees, 360.0f);
}

class DragRotateTest : public ::testing::Test {
 protected:
  DragRotateTest()
      : peers_([] {
          testing_support::PeerHarness::Options options;
          options.peers = 1;
          options.registry = MakeGameRegistry();
          options.setUp = [](engine::App& app, int) {
            engine::Input::Of(app);
            engine::InstallUi(app);
          };
          return options;
        }()) {
    peers_.With(0, [&](engine::App& app) {
      auto& camera = app.CreateObject("MainCamera");
      camera.SetTag("MainCamera");
      camera.AddComponent<engine::Camera>();
      // No rotation is set, and the character stands at the same x and height five units along z,
      // so it lies in the middle of the view. Centre() depends on this to hit it.
      camera.transform().SetPosition({0.0f, 1.0f, -5.0f});
      auto& character = app.CreateObject("Character");
      character.transform().SetPosition({0.0f, 1.0f, 0.0f});
      rotate_ = &character.AddComponent<DragRotate>();
      character_ = &character;
    });
    // Runs the new objects for two ticks before a test takes its starting yaw.
    peers_.Tick(2);
  }
  engine::App& app() { return peers_.app(0); }
  engine::Vec2 Centre() { return engine::Screen::Of(app()).size() * 0.5f; }

  testing_support::PeerHarness peers_;
  DragRotate* rotate_ = nullptr;
  engine::GameObject* character_ = nullptr;
};

// Calls DragFrame and CoastFrame directly, with no input and no ticks between them, so each call
// is exactly one frame. A value of 10 must turn 20 degrees, a factor of 2.
TEST_F(DragRotateTest, ADragFrameTurnsByValueTimesSpeedAndTheSpinDiesAwayPerFrame) {
  float start = Yaw(*character_);
  rotate_->isDragging = true;
  rotate_->DragFrame(10.0f);
  EXPECT_NEAR(Wrap(start - Yaw(*character_)), 20.0f, 1e-3f) << "about the downward axis";
  EXPECT_FLOAT_EQ(rotate_->currentRotationSpeed, 20.0f);
  rotate_->isDragging = false;
  float expected = 20.0f;
  float previous = Yaw(*character_);
  for (int frame = 0; frame < 3; ++frame) {
    // The speed is cut before it is applied, so the first coasting frame turns 19 degrees and not
    // 20; the next two turn 18.05 and 17.1475.
    expected *= 0.95f;
    rotate_->CoastFrame();
    EXPECT_NEAR(Wrap(previous - Yaw(*character_)), expected, 1e-3f) << "frame " << frame;
    previous = Yaw(*character_);
  }
  // It stops once the speed is 0.01 or below.
  int frames = 0;
  // From 17.1475 the decay needs about 146 more frames to reach 0.01. The cap of 1000 turns a spin
  // that never dies into a failure instead of an endless loop.
  while (std::abs(rotate_->currentRotationSpeed) > 0.01f && frames < 1000) {
    rotate_->CoastFrame();
    ++frames;
  }
  EXPECT_LT(frames, 1000);
  float stopped = Yaw(*character_);
  // One more call below the threshold must leave the yaw exactly where it was.
  rotate_->CoastFrame();
  EXPECT_FLOAT_EQ(Yaw(*character_), stopped);
}

// Checks the hit test by itself first, then the same rule through scripted mouse events and ticks.
TEST_F(DragRotateTest, OnlyAPressOnTheCharacterGrabsIt) {
  EXPECT_TRUE(rotate_->HitsCharacter(Centre()));
  EXPECT_FALSE(rotate_->HitsCharacter({10.0f, 10.0f}));
  EXPECT_FALSE(rotate_->HitsCharacter(Centre() + engine::Vec2(300.0f, 0.0f)));

  auto& script = engine::Input::Of(app()).Scripted();
  float start = Yaw(*character_);
  // Beside the character: a drag there turns nothing.
  engine::Vec2 beside{40.0f, 40.0f};
  // A tick follows every scripted event, so the approach, press, drag and release fall in separate
  // frames. Moving before pressing keeps the approach out of the drag.
  script.MoveMouse(beside);
  peers_.Tick(1);
  script.MouseDown(beside);
  peers_.Tick(1);
  script.MoveMouse(beside + engine::Vec2(100.0f, 0.0f));
  peers_.Tick(1);
  script.MouseUp(beside + engine::Vec2(100.0f, 0.0f));
  peers_.Tick(1);
  EXPECT_FALSE(rotate_->isDragging);
  EXPECT_FLOAT_EQ(Yaw(*character_), start);

  // On it: 100 px to the right is a "Mouse X" of 10 at the default sensitivity: 20 degrees.
  script.MoveMouse(Centre());
  peers_.Tick(1);
  script.MouseDown(Centre());
  peers_.Tick(1);
  EXPECT_TRUE(rotate_->isDragging);
  script.MoveMouse(Centre() + engine::Vec2(100.0f, 0.0f));
  peers_.Tick(1);
  // The start yaw from the top of the test still serves here, because the drag beside the
  // character turned nothing.
  EXPECT_NEAR(Wrap(start - Yaw(*character_)), 20.0f, 1e-2f);
  script.MouseUp(Centre() + engine::Vec2(100.0f, 0.0f));
  peers_.Tick(1);
  EXPECT_FALSE(rotate_->isDragging);
  // Read after the release tick, so the turn measured next can only come from coasting.
  float released = Yaw(*character_);
  peers_.Tick(1);
  EXPECT_GT(Wrap(released - Yaw(*character_)), 0.0f) << "the spin goes on after release";
}

TEST_F(DragRotateTest, AFingerTurnsItAsTheMouseDoes) {
  float start = Yaw(*character_);
  // A finger beside the character turns nothing.
  peers_.With(0, [&](engine::App& a) {
    // The last argument says whether the finger lifts at the end; here it does, so finger 3 is
    // gone before finger 4 begins.
    engine::DragTouch(a, 3, {40.0f, 40.0f}, {140.0f, 40.0f}, 4, true);
  });
  EXPECT_FLOAT_EQ(Yaw(*character_), start);
  // 100 px to the right on the character, held: 20 degrees, as "Mouse X" 10 would.
  peers_.With(0, [&](engine::App& a) {
    engine::DragTouch(a, 4, Centre(), Centre() + engine::Vec2(100.0f, 0.0f), 4, false);
  });
  EXPECT_TRUE(rotate_->isDragging);
  EXPECT_NEAR(Wrap(start - Yaw(*character_)), 20.0f, 1e-2f);
  peers_.With(0, [&](engine::App& a) {
    // The lift names the same finger, 4, at the point where its drag ended. The two ticks after it
    // carry the total turn past the 20 degrees dragged.
    engine::Input::Of(a).Scripted().TouchUp(4, Centre() + engine::Vec2(100.0f, 0.0f));
    a.Tick(2);
  });
  EXPECT_FALSE(rotate_->isDragging);
  EXPECT_GT(Wrap(start - Yaw(*character_)), 20.0f) << "and spins on after the finger lifts";
}

}  // namespace
}  // namespace game
