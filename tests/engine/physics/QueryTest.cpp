/*
 * Checks ray, line, sphere and overlap queries against a fixed row of three boxes, including layer
 * masks and the handling of triggers. The fixture's constructor places the boxes and the tests
 * query at once, without a tick, so queries have to see colliders that have not been through a
 * simulation step. The boxes are one unit wide, so their near faces lie at z = 1.5, 4.5 and 7.5,
 * and the expected distances come from these.
 */
#include "PhysicsFixture.h"

namespace engine::testing {
namespace {

// Along +z from the origin: a trigger on layer 1 at z = 2, a box on layer 2 at z = 5, a box on
// layer 0 at z = 8.
class QueryTest : public PhysicsTest {
 protected:
  QueryTest() {
    GameObject& trigger = Object("Trigger", Vec3(0, 0, 2));
    trigger.SetLayer(1);
    auto& t = trigger.AddComponent<BoxCollider>();
    t.SetIsTrigger(true);
    GameObject& wall = Object("Wall", Vec3(0, 0, 5));
    wall.SetLayer(2);
    wall.AddComponent<BoxCollider>();
    // Sets no layer and so stays on layer 0, which the mask 1u << 0 picks out.
    Object("Far", Vec3(0, 0, 8)).AddComponent<BoxCollider>();
  }
};

// One ray from the origin along +z, with the name and distance of the first collider it should
// report.
struct RayCase {
  const char* name;
  uint32_t mask;
  QueryTriggers triggers;
  const char* expected;  // nullptr: no hit
  float distance;
};

class RaycastMaskTest : public QueryTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastMaskTest, HonoursMaskAndTriggers) {
  const RayCase& c = GetParam();
  RaycastHit hit;
  bool found = physics().Raycast(Vec3(0), kForward, &hit, 100.0f, c.mask, c.triggers);
  // For a miss only the return value counts; the contents of `hit` are not looked at.
  if (!c.expected) {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(hit.gameObject().name(), c.expected);
  EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
  // Equal to the distance because the ray starts at 0 with a direction of length 1. The normal
  // points back towards the start.
  EXPECT_NEAR(hit.point.z, c.distance, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
}

// Mask bit n stands for layer n. Layers 0 and 2 give binary 101, which skips the trigger on layer
// 1, and the wall at 4.5 then comes before the far box at 7.5. An empty mask hits nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, RaycastMaskTest,
    ::testing::Values(
        RayCase{"EverythingWithTriggers", kAllLayers, QueryTriggers::Collide, "Trigger", 1.5f},
        RayCase{"EverythingDefaultSeesTriggers", kAllLayers, QueryTriggers::UseGlobal, "Trigger",
                1.5f},
        RayCase{"EverythingWithoutTriggers", kAllLayers, QueryTriggers::Ignore, "Wall", 4.5f},
        RayCase{"OnlyLayer1", 1u << 1, QueryTriggers::Collide, "Trigger", 1.5f},
        RayCase{"OnlyLayer1NoTriggers", 1u << 1, QueryTriggers::Ignore, nullptr, 0},
        RayCase{"OnlyLayer0", 1u << 0, QueryTriggers::Collide, "Far", 7.5f},
        RayCase{"Layers0And2", (1u << 0) | (1u << 2), QueryTriggers::Collide, "Wall", 4.5f},
        RayCase{"NoLayers", 0u, QueryTriggers::Collide, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, RaycastStopsAtMaxDistance) {
  // The wall's face at 4.5 lies between the two lengths, 4.0 and 4.6. Triggers are ignored, as the
  // one at 1.5 would stop both rays. The hit pointer may be null when only yes or no is wanted.
  EXPECT_FALSE(
      physics().Raycast(Vec3(0), kForward, nullptr, 4.0f, kAllLayers, QueryTriggers::Ignore));
  EXPECT_TRUE(
      physics().Raycast(Vec3(0), kForward, nullptr, 4.6f, kAllLayers, QueryTriggers::Ignore));
}

TEST_F(QueryTest, GlobalSettingDecidesWhenAsked) {
  physics().settings().queriesHitTriggers = false;
  RaycastHit hit;
  // Leaves mask and triggers at their defaults, so the setting above decides and the ray passes
  // through the trigger.
  ASSERT_TRUE(physics().Raycast(Vec3(0), kForward, &hit));
  EXPECT_EQ(hit.gameObject().name(), "Wall");
}

TEST_F(QueryTest, RaycastAllListsHitsNearestFirst) {
  auto hits = physics().RaycastAll(Vec3(0), kForward, 100.0f, kAllLayers, QueryTriggers::Collide);
  std::vector<std::string> names;
  for (const auto& h : hits) names.push_back(h.gameObject().name());
  EXPECT_THAT(names, ::testing::ElementsAre("Trigger", "Wall", "Far"));
  // The mask filters before hits are listed: the wall in front of the far box neither appears nor
  // blocks it.
  auto solid = physics().RaycastAll(Vec3(0), kForward, 100.0f, 1u << 0, QueryTriggers::Collide);
  ASSERT_EQ(solid.size(), 1u);
  EXPECT_EQ(solid[0].gameObject().name(), "Far");
}

TEST_F(QueryTest, LinecastSeesOnlyBetweenItsEnds) {
  RaycastHit hit;
  // Starts behind the trigger, which ends at 2.5, and stops just short of the wall at 4.5.
  EXPECT_FALSE(physics().Linecast(Vec3(0, 0, 3), Vec3(0, 0, 4.4f), &hit));
  // This line crosses both the wall and the far box and reports the nearer one.
  ASSERT_TRUE(physics().Linecast(Vec3(0, 0, 3), Vec3(0, 0, 9), &hit));
  EXPECT_EQ(hit.gameObject().name(), "Wall");
}

TEST_F(QueryTest, SphereCastHitsWhatTheRayMisses) {
  RaycastHit hit;
  // Offset by 0.8 sideways: a ray passes the unit boxes, a sphere of radius 0.5 does not.
  EXPECT_FALSE(physics().Raycast(Vec3(0.8f, 0, 3), kForward, &hit, 100.0f));
  ASSERT_TRUE(physics().SphereCast(Vec3(0.8f, 0, 3), 0.5f, kForward, &hit, 100.0f, kAllLayers,
                                   QueryTriggers::Ignore));
  EXPECT_EQ(hit.gameObject().name(), "Wall");
  // The distance is how far the centre travels. The box edge is 0.3 to the side, so the sphere
  // touches it when its centre is sqrt(0.25 - 0.09) = 0.4 before the face: 4.1 - 3 = 1.1.
  EXPECT_GT(hit.distance, 1.0f);
  EXPECT_LT(hit.distance, 1.5f);
  // Layer 1 holds the trigger alone, and that lies behind the start of the cast.
  EXPECT_FALSE(physics().SphereCast(Vec3(0.8f, 0, 3), 0.5f, kForward, &hit, 100.0f, 1u << 1));
}

TEST_F(QueryTest, OverlapSphereFindsTouchingColliders) {
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (auto* c : cs) out.push_back(c->gameObject().name());
    return out;
  };
  // The sphere covers z from 2.3 to 4.7 and so reaches the trigger's back face at 2.5 and the
  // wall's front face at 4.5. ElementsAre also pins the order of the results.
  EXPECT_THAT(
      names(physics().OverlapSphere(Vec3(0, 0, 3.5f), 1.2f, kAllLayers, QueryTriggers::Collide)),
      ::testing::ElementsAre("Trigger", "Wall"));
  EXPECT_THAT(
      names(physics().OverlapSphere(Vec3(0, 0, 3.5f), 1.2f, kAllLayers, QueryTriggers::Ignore)),
      ::testing::ElementsAre("Wall"));
  // The far box begins at 7.5, well outside the sphere.
  EXPECT_THAT(names(physics().OverlapSphere(Vec3(0, 0, 3.5f), 1.2f, 1u << 0)),
              ::testing::IsEmpty());
  EXPECT_TRUE(physics().OverlapSphere(Vec3(0, 5, 0), 1.0f).empty());
}

TEST_F(QueryTest, QueriesSeeCompoundChildrenAndBodies) {
  GameObject& root = Object("Root", Vec3(10, 0, 0));
  root.AddComponent<SphereCollider>();
  root.AddComponent<Rigidbody>().SetUseGravity(false);
  GameObject& arm = Object("Arm");
  arm.transform().SetParent(&root.transform(), false);
  // Puts the arm at world (10, 0, 3), beside the fixture's row and in front of the root for a ray
  // coming from +z.
  arm.transform().SetLocalPosition(Vec3(0, 0, 3));
  arm.AddComponent<BoxCollider>();
  RaycastHit hit;
  ASSERT_TRUE(physics().Raycast(Vec3(10, 0, 10), -kForward, &hit));
  EXPECT_EQ(hit.gameObject().name(), "Arm");
  // The hit names the object with the collider, while rigidbody() leads to the parent that carries
  // the body.
  EXPECT_EQ(&hit.rigidbody()->gameObject(), &root);
  // Straight down at z = 0 the ray passes the arm, which begins at z = 2.5, and meets the root's
  // own sphere.
  ASSERT_TRUE(physics().Raycast(Vec3(10, 10, 0), -kUp, &hit));
  EXPECT_EQ(hit.gameObject().name(), "Root");
}

TEST_F(QueryTest, BadQueriesFindNothing) {
  // NaN positions, a direction of zero length and a negative radius must come back as plain
  // misses, not as a crash or a false hit.
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(physics().Raycast(Vec3(nan), kForward));
  EXPECT_FALSE(physics().Raycast(Vec3(0), Vec3(0)));
  EXPECT_FALSE(physics().SphereCast(Vec3(0), -1.0f, kForward));
  EXPECT_TRUE(physics().OverlapSphere(Vec3(nan), 1.0f).empty());
}

}  // namespace
}  // namespace engine::testing
