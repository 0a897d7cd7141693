/*
 * Covers two ways of moving objects over time: a camera flown along a smooth path, and a skeleton
 * whose bones are posed by clips. Path tests give the player points or waypoint objects, start a
 * timed flight and compare the camera with positions worked out by hand. Skeleton tests share one
 * small character with a looping clip and check its rest pose, clip poses and fades. The last test
 * blends two poses directly, with no app involved.
 */
#include <gtest/gtest.h>

#include "engine/anim/CameraPathPlayer.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SmoothPath.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::Vec3;

// The tolerance applies to each axis on its own, not to the distance between the points.
void ExpectNear(Vec3 a, Vec3 b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

class Paths : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  engine::App app{testing_support::TestAppOptions(dir)};
  engine::AppScope scope{app};
};

TEST_F(Paths, TheCameraFliesFromTheFirstPointThroughTheMiddleToTheLast) {
  auto& camera = app.CreateObject("IntroCamera");
  auto& player = camera.AddComponent<engine::CameraPathPlayer>();
  // A symmetric arch: half of its length lies on each side of the top point.
  player.points = {{0, 0, 0}, {10, 0, 10}, {20, 0, 0}};
  int finished = 0;
  player.onFinished.AddListener([&] { ++finished; });
  player.Play(4.0f);
  // No frame has run yet, so Play itself has to place the camera on the first point.
  ExpectNear(camera.transform().position(), {0, 0, 0}, 1e-5f, "start");
  app.RunSeconds(2.0);
  // Two of the four seconds are half the flight, and by the arch's symmetry half the length ends
  // at the top point.
  ExpectNear(camera.transform().position(), {10, 0, 10}, 0.05f, "middle");
  EXPECT_NEAR(player.progress(), 0.5f, 1e-4);
  app.RunSeconds(2.0);
  ExpectNear(camera.transform().position(), {20, 0, 0}, 1e-4f, "end");
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(finished, 1);
  // Time goes on after the flight has ended; the camera must neither drift nor start over.
  app.RunSeconds(1.0);
  ExpectNear(camera.transform().position(), {20, 0, 0}, 1e-4f, "stays at the end");
}

TEST_F(Paths, TheFlightKeepsAnEvenSpeed) {
  // The gaps are 1, 8 and 1, so a path that spent equal time on each would crawl at the ends and
  // rush the middle. At takes a fraction of the length instead, so each tenth must advance about 1
  // unit.
  engine::SmoothPath path({{0, 0, 0}, {1, 0, 0}, {9, 0, 0}, {10, 0, 0}});
  EXPECT_NEAR(path.length(), 10.0f, 0.05f);
  float previous = 0.0f;
  for (int i = 1; i <= 10; ++i) {
    float x = path.At(static_cast<float>(i) / 10.0f).x;
    EXPECT_NEAR(x - previous, 1.0f, 0.05f) << "step " << i;
    previous = x;
  }
}

TEST_F(Paths, WaypointsRotationsAndLookAt) {
  auto& a = app.CreateObject("A");
  auto& b = app.CreateObject("B");
  a.transform().SetPosition({0, 5, 0});
  b.transform().SetPosition({0, 5, 10});
  auto& camera = app.CreateObject("Cam");
  auto& player = camera.AddComponent<engine::CameraPathPlayer>();
  // Waypoints take their positions from objects instead of fixed points, and the rotations pair up
  // with them by index. Halfway gives z = 5 and a turn of 45 degrees.
  player.waypoints = {engine::ObjectRef(&a), engine::ObjectRef(&b)};
  player.rotations = {{0, 0, 0}, {0, 90, 0}};
  player.Play(1.0f);
  app.RunSeconds(0.5);
  ExpectNear(camera.transform().position(), {0, 5, 5}, 1e-3f, "between the waypoints");
  EXPECT_NEAR(camera.transform().eulerAngles().y, 45.0f, 0.1f);
  auto& target = app.CreateObject("Target");
  target.transform().SetPosition({10, 5, 5});
  player.lookAt = engine::ObjectRef(&target);
  // Applies the pose at once, with no frame in between. The look-at target now decides the
  // direction in place of the rotations: from (0, 5, 5) to (10, 5, 5) is straight along x.
  player.Evaluate(0.5f);
  ExpectNear(camera.transform().forward(), {1, 0, 0}, 1e-4f, "looks at the target");
}

TEST_F(Paths, PlayOnAwakeUsesItsOwnTime) {
  auto& camera = app.CreateObject("Cam");
  auto& player = camera.AddComponent<engine::CameraPathPlayer>();
  player.points = {{0, 0, 0}, {0, 0, 8}};
  // Set after the component was added but before the first frame; the flight must still pick up
  // both values.
  player.playOnAwake = true;
  player.playOnAwakeTime = 2.0f;
  app.RunSeconds(1.0);
  EXPECT_TRUE(player.isPlaying());
  // One of two seconds along 8 units is 4. The tolerance leaves room for one frame, which is 0.02
  // s at 4 units a second, or 0.08.
  EXPECT_NEAR(camera.transform().position().z, 4.0f, 0.1f);
}

class Skeletons : public Paths {
 protected:
  engine::Skeleton& Character() {
    auto& root = app.CreateObject("Character");
    auto& skeleton = root.AddComponent<engine::Skeleton>();
    // Each entry is a name, the parent's name and the rest position relative to that parent, with
    // parents listed before their children. The position in this list is the bone index the tests
    // use: 0 Hips, 1 Spine, 2 Head, 3 LeftLeg.
    skeleton.bones = {{"Hips", "", {0, 1, 0}},
                      {"Spine", "Hips", {0, 0.3f, 0}},
                      {"Head", "Spine", {0, 0.4f, 0}},
                      {"LeftLeg", "Hips", {-0.2f, 0, 0}}};
    skeleton.Build();
    // The leg swings from 40 to -40 degrees and back while the hips rise by 0.2 and sink again.
    // First and last keys are equal, so the loop joins without a jump. Spine and head have no
    // track.
    skeleton.AddClip(engine::PoseClip::FromJson(nlohmann::json::parse(R"({
      "name": "Run", "loop": true, "length": 1,
      "tracks": [{"bone": "LeftLeg", "keys": [{"time": 0, "rotation": [40, 0, 0]},
                                              {"time": 0.5, "rotation": [-40, 0, 0]},
                                              {"time": 1, "rotation": [40, 0, 0]}]},
                 {"bone": "Hips", "keys": [{"time": 0, "rotation": [0, 0, 0], "position": [0, 1, 0]},
                                           {"time": 0.5, "rotation": [0, 0, 0], "position": [0, 1.2, 0]},
                                           {"time": 1, "rotation": [0, 0, 0], "position": [0, 1, 0]}]}]})")));
    return skeleton;
  }
};

TEST_F(Skeletons, BonesAreObjectsInTheirRestPose) {
  auto& skeleton = Character();
  ASSERT_EQ(skeleton.boneCount(), 4u);
  auto* head = app.Find("Character/Hips/Spine/Head");
  ASSERT_NE(head, nullptr);
  // Offsets add up along the chain: 1 + 0.3 + 0.4 = 1.7.
  ExpectNear(head->transform().position(), {0, 1.7f, 0}, 1e-5f, "head");
  // Column 3 of the matrix holds the translation. The character stands at the origin, so skeleton
  // space and world space agree here.
  ExpectNear(Vec3(skeleton.BoneToSkeleton(2)[3]), {0, 1.7f, 0}, 1e-5f, "head in skeleton space");
  skeleton.Build();  // building again reuses the objects
  EXPECT_EQ(app.Find("Character/Hips/Spine/Head"), head);
}

TEST_F(Skeletons, ClipsPoseTheBonesAndFadesBlend) {
  auto& skeleton = Character();
  ASSERT_TRUE(skeleton.Play("Run"));
  auto* leg = skeleton.Bone(3);
  EXPECT_NEAR(leg->transform().localEulerAngles().x, 40.0f, 1e-3);
  app.Tick(10);  // 0.2 s: 40 - 80 * 0.2 / 0.5 degrees, the hips 0.08 up
  EXPECT_NEAR(leg->transform().localEulerAngles().x, 8.0f, 1e-3);
  EXPECT_NEAR(skeleton.Bone(0)->transform().localPosition().y, 1.08f, 1e-4);

  // Halfway through a fade from the rest pose, the leg is half way to the clip's pose.
  engine::Pose rest = skeleton.BindPose();
  // Puts the leg back to 0 degrees, as the fade below starts from whatever pose the bones are in
  // when Play is called.
  skeleton.ApplyPose(rest);
  ASSERT_TRUE(skeleton.Play("Run", 0.2f));
  EXPECT_TRUE(skeleton.fading());
  app.RunSeconds(0.1);
  // The clip itself is at 0.1 s: 40 - 16 = 24 degrees; half of that after half the fade.
  EXPECT_NEAR(leg->transform().localEulerAngles().x, 12.0f, 0.05f);
  // 0.3 s after Play, beyond the 0.2 s fade, so the clip alone drives the bones.
  app.RunSeconds(0.2);
  EXPECT_FALSE(skeleton.fading());
}

TEST(Poses, BlendingMixesPositionsAndTurnsAlongTheShortestArc) {
  // A pose holds one position, rotation and scale per bone; these have a single bone, so index 0
  // is all there is to compare.
  engine::Pose a{{{0, 0, 0}, engine::Euler(0, 0, 0), {1, 1, 1}}};
  engine::Pose b{{{2, 0, 0}, engine::Euler(0, 90, 0), {3, 3, 3}}};
  auto mid = engine::BlendPoses(a, b, 0.5f);
  ExpectNear(mid[0].position, {1, 0, 0}, 1e-5f, "position");
  ExpectNear(mid[0].scale, {2, 2, 2}, 1e-5f, "scale");
  EXPECT_NEAR(engine::EulerAngles(mid[0].rotation).y, 45.0f, 1e-3);
  EXPECT_EQ(engine::BlendPoses(a, b, 7.0f)[0].position, b[0].position);  // clamped
}

}  // namespace
