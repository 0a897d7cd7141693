/*
 * Checks the rotation convention and the parent-child arithmetic of transforms. World positions
 * set on objects are compared with the local values derived from them, before and after the parent
 * moves and the child is detached.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::Vec3;

// Compares each component on its own with an absolute tolerance, since rotations leave small
// rounding errors.
void ExpectNear(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Transform, EulerAnglesRoundTripInTheSceneConvention) {
  const Vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {350, 200, 5}};
  for (Vec3 euler : cases) {
    // Several angle triples can describe one rotation, so the test compares the rotations, not the
    // numbers that come back.
    Vec3 back = engine::EulerAngles(engine::Euler(euler));
    engine::Quat a = engine::Euler(euler);
    engine::Quat b = engine::Euler(back);
    EXPECT_LT(engine::Angle(a, b), 0.01f) << euler.x << "," << euler.y << "," << euler.z;
  }
  // Yaw 90 turns forward (+Z) to +X; pitch 90 turns it down.
  ExpectNear(engine::Euler(0, 90, 0) * engine::kForward, Vec3(1, 0, 0));
  ExpectNear(engine::Euler(90, 0, 0) * engine::kForward, Vec3(0, -1, 0));
}

TEST(Transform, ChildrenFollowParentsAndReparentingKeepsTheWorldPose) {
  testing_support::TempDir dir;
  engine::App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto& parent = app.CreateObject("parent");
  auto& child = app.CreateObject("child");
  parent.transform().SetPosition(Vec3(10, 0, 0));
  parent.transform().SetRotation(engine::Euler(0, 90, 0));
  parent.transform().SetLocalScale(Vec3(2));
  child.transform().SetPosition(Vec3(10, 0, 2));
  child.transform().SetParent(&parent.transform());
  ExpectNear(child.transform().position(), Vec3(10, 0, 2));
  // The world offset from the parent is (0, 0, 2). Yaw 90 turns local -X to world +Z, so undoing
  // it gives (-2, 0, 0), and dividing by the scale of 2 gives (-1, 0, 0).
  ExpectNear(child.transform().localPosition(), Vec3(-1, 0, 0));

  parent.transform().Translate(Vec3(0, 5, 0));
  ExpectNear(child.transform().position(), Vec3(10, 5, 2));
  EXPECT_EQ(child.Path(), "parent/child");
  EXPECT_EQ(parent.transform().Find("child"), &child.transform());

  child.transform().SetParent(nullptr);
  ExpectNear(child.transform().position(), Vec3(10, 5, 2));
  // The parent's scale of 2 must not stay on the child after it is detached.
  ExpectNear(child.transform().localScale(), Vec3(1));
  EXPECT_EQ(parent.transform().childCount(), 0u);
  // Being its own parent would close a loop in the hierarchy, so it is refused with an exception.
  EXPECT_THROW(parent.transform().SetParent(&parent.transform()), std::logic_error);
}

}  // namespace
