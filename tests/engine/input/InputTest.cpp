/*
 * Checks how Input turns scripted keys, mouse and touches into per-frame state and named axes.
 * Tests queue events on the ScriptedInput, run frames with Tick and read the Input of the same
 * app. The optional last argument of a scripted event delays it by that many frames, and zero
 * means the next tick. The axis override and ReleaseAll act on Input directly and show without a
 * further tick.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::Input;
using engine::Key;
using engine::Touch;

class InputTest : public ::testing::Test {
 protected:
  // The order of these members matters: the app is built from dir, and scope, input and script all
  // need the app. Destruction runs in reverse, so the app is gone before its directory.
  testing_support::TempDir dir;
  engine::App app{testing_support::TestAppOptions(dir)};
  engine::AppScope scope{app};
  Input& input = Input::Of(app);
  engine::ScriptedInput& script = input.Scripted();
};

TEST_F(InputTest, KeysGoDownAreHeldAndComeUpOneFrameEach) {
  script.PressKey(Key::Space);
  // Delay 2 puts the release in the third tick, leaving the second as a frame in which the key is
  // held without an edge.
  script.ReleaseKey(Key::Space, 2);
  struct Seen {
    bool down, held, up;
  };
  std::vector<Seen> frames;
  for (int i = 0; i < 4; ++i) {
    app.Tick();
    frames.push_back(
        {input.GetKeyDown(Key::Space), input.GetKey(Key::Space), input.GetKeyUp(Key::Space)});
  }
  EXPECT_TRUE(frames[0].down && frames[0].held && !frames[0].up);
  EXPECT_TRUE(!frames[1].down && frames[1].held && !frames[1].up);
  EXPECT_TRUE(!frames[2].down && !frames[2].held && frames[2].up);
  EXPECT_TRUE(!frames[3].down && !frames[3].held && !frames[3].up);
}

TEST_F(InputTest, ATapInsideOneFrameIsSeenAsDownAndUp) {
  script.PressKey(Key::Space);
  // Both events fall in the same frame. The edges are both reported, while the held state shows
  // how the frame ended.
  script.ReleaseKey(Key::Space);
  app.Tick();
  EXPECT_TRUE(input.GetKeyDown(Key::Space));
  EXPECT_TRUE(input.GetKeyUp(Key::Space));
  EXPECT_FALSE(input.GetKey(Key::Space));
}

TEST_F(InputTest, KeyAxesAreRawAtOnceAndSmoothedOverTime) {
  script.PressKey(Key::D);
  app.Tick();
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), 1.0f);
  // One frame is 0.02 s, so the first step is 0.06.
  EXPECT_NEAR(input.GetAxis("Horizontal"), 3.0f * 0.02f, 1e-5);  // sensitivity 3 per second
  // Twenty more steps would add up to 1.26 in total; the axis stops at 1.
  app.Tick(20);
  EXPECT_EQ(input.GetAxis("Horizontal"), 1.0f);
  // Turning to the other side starts again from the centre.
  script.ReleaseKey(Key::D);
  script.PressKey(Key::LeftArrow);
  app.Tick();
  EXPECT_EQ(input.GetAxisRaw("Horizontal"), -1.0f);
  // The old value of 1 is dropped at once. Easing down from it would give 0.94 here.
  EXPECT_NEAR(input.GetAxis("Horizontal"), -0.06f, 1e-5);
  // Letting go falls back to 0 at the gravity rate.
  script.ReleaseKey(Key::LeftArrow);
  app.Tick();
  // The value was 0.06 from zero, and one step back covers that without crossing to the other
  // side.
  EXPECT_NEAR(input.GetAxis("Horizontal"), 0.0f, 1e-6);
  script.PressKey(Key::W);
  script.PressKey(Key::S);  // both ways at once cancel out
  app.Tick();
  EXPECT_EQ(input.GetAxisRaw("Vertical"), 0.0f);
}

TEST_F(InputTest, MouseMotionAndWheelFeedTheirAxes) {
  script.MoveMouse({100, 100});
  app.Tick();
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);  // the first position gives no motion
  // 30 pixels right and 20 up, at 0.1 per pixel, give 3 and 2. The wheel uses the same factor: 2
  // becomes 0.2.
  script.MoveMouse({130, 80});
  script.Scroll(2);
  app.Tick();
  EXPECT_NEAR(input.GetAxis("Mouse X"), 3.0f, 1e-5);
  EXPECT_NEAR(input.GetAxis("Mouse Y"), 2.0f, 1e-5);  // up the screen is positive
  EXPECT_NEAR(input.GetAxis("Mouse ScrollWheel"), 0.2f, 1e-5);
  app.Tick();
  // Mouse axes hold one frame's motion and are not smoothed, so an idle frame reads exactly 0.
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
  EXPECT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.0f);
  EXPECT_EQ(input.mousePosition(), engine::Vec2(130, 80));
}

TEST_F(InputTest, TouchesPassThroughTheirPhases) {
  script.TouchDown(4, {10, 10});
  // Nothing is queued for the second frame, which is what produces Stationary there.
  script.TouchMove(4, {15, 12}, 2);
  script.TouchUp(4, {15, 12}, 3);
  std::vector<Touch::Phase> phases;
  for (int i = 0; i < 4; ++i) {
    app.Tick();
    // The count is 1 in the Ended frame too; the touch leaves the list one frame later.
    ASSERT_EQ(input.touchCount(), 1) << "frame " << i;
    phases.push_back(input.touches()[0].phase);
  }
  EXPECT_EQ(phases, (std::vector<Touch::Phase>{Touch::Phase::Began, Touch::Phase::Stationary,
                                               Touch::Phase::Moved, Touch::Phase::Ended}));
  app.Tick();
  EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(InputTest, TheDeviceKindIsASetting) {
  EXPECT_EQ(input.deviceKind(), engine::DeviceKind::Desktop);
  // Changed after Input exists, so the new value has to be picked up without a rebuild.
  app.settings().Set(Input::kDeviceKindSetting, "handheld");
  EXPECT_TRUE(input.handheld());
}

TEST_F(InputTest, AnUnknownAxisIsAnErrorAndReadsZero) {
  engine::LogCapture log(app.log());
  EXPECT_EQ(input.GetAxis("Jump"), 0.0f);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"Jump\""));
}

TEST_F(InputTest, AnOverrideHoldsAnAxisUntilCleared) {
  // No key is down, so both the value and the return to 0 come from the override alone.
  input.SetAxisOverride("Horizontal", 2.0f);
  app.Tick(3);
  EXPECT_EQ(input.GetAxis("Horizontal"), 1.0f);  // clamped
  input.SetAxisOverride("Horizontal", std::nullopt);
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
}

TEST_F(InputTest, ReleasingAllLetsGoOfHeldKeys) {
  script.PressKey(Key::A);
  app.Tick();
  // No tick follows: the key must read as up, with its release edge, as soon as the call returns.
  input.ReleaseAll();
  EXPECT_FALSE(input.GetKey(Key::A));
  EXPECT_TRUE(input.GetKeyUp(Key::A));
}

TEST(KeyNames, RoundTrip) {
  // Starts after the value 0. Each value below Count needs a name of its own, since two keys
  // sharing one could not both come back from the lookup.
  for (int k = 1; k < static_cast<int>(Key::Count); ++k) {
    auto key = static_cast<Key>(k);
    EXPECT_EQ(engine::KeyFromName(engine::KeyName(key)), key);
  }
  // Lookup ignores case, and an unknown name gives an empty result rather than some default key.
  EXPECT_EQ(engine::KeyFromName("SPACE"), Key::Space);
  EXPECT_FALSE(engine::KeyFromName("hyper"));
}

}  // namespace
