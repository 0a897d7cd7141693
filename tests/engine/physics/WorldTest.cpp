/*
 * Checks the physics world as a whole: repeatable simulation, refusal of bad input, and bodies and
 * colliders entering, changing and leaving it. The determinism test builds a complete app twice
 * and compares state hashes tick by tick, while the other tests use the fixture's app. Refusals
 * are observed through LogCapture, which has to exist before the call or tick that logs. The scene
 * tests then follow worlds and bodies across scene loads, and raycasts often serve as proof of
 * what the world really contains.
 */
#include <limits>

#include "PhysicsFixture.h"
#include "engine/physics/HingeJoint.h"
#include "engine/physics/MeshCollider.h"

namespace engine::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Pushes its body around in a fixed pattern every step.
class Pusher : public Component {
 public:
  // The force depends on the tick number alone, so two runs push identically. Its object must also
  // have a Rigidbody, because the pointer is used directly.
  void FixedUpdate() override {
    auto* body = GetComponent<Rigidbody>();
    float t = static_cast<float>(app().time().tick());
    body->AddForce(Vec3(std::sin(t * 0.1f) * 20.0f, 0, std::cos(t * 0.07f) * 20.0f));
    // Every fortieth tick adds an upward kick, which lifts the body and gives the run fresh
    // contacts to resolve.
    if (app().time().tick() % 40 == 0) body->AddForce(Vec3(0, 5, 0), ForceMode::Impulse);
  }
};

// Moves a kinematic body back and forth.
class Shuttle : public Component {
 public:
  // The target pose comes from the simulation's fixed time, not from a wall clock, so it repeats
  // between runs. The body sweeps x from -3 to 3 and turns 40 degrees per second.
  void FixedUpdate() override {
    auto* body = GetComponent<Rigidbody>();
    float t = static_cast<float>(app().time().fixedTime());
    body->MovePosition(Vec3(std::sin(t) * 3.0f, 0.25f, 0));
    body->MoveRotation(AngleAxis(t * 40.0f, kUp));
  }
};

// Builds a scene with mixed shapes, a moving platform and a motorised hinge, ticks it and returns
// one state hash per tick. Objects and components are created in a fixed order from the loop
// index, without any random input, so calls with the same tick count can be compared.
std::vector<uint64_t> RunScenario(int ticks) {
  auto app = PhysicsTest::MakeApp();
  AppScope scope(*app);
  GameObject& ground = app->CreateObject("Ground");
  // The ground is one unit thick, so lowering it by half puts its top at y = 0.
  ground.transform().SetPosition(Vec3(0, -0.5f, 0));
  ground.AddComponent<BoxCollider>().SetSize(Vec3(30, 1, 30));
  GameObject& shuttle = app->CreateObject("Shuttle");
  shuttle.AddComponent<BoxCollider>().SetSize(Vec3(3, 0.5f, 3));
  shuttle.AddComponent<Rigidbody>().SetIsKinematic(true);
  shuttle.AddComponent<Shuttle>();
  for (int i = 0; i < 12; ++i) {
    GameObject& o = app->CreateObject("Body" + std::to_string(i));
    // Spreads the bodies over four columns and three rows, each one unit higher than the last. For
    // i = 5 this gives x = -0.5, y = 6, z = 0.
    o.transform().SetPosition(Vec3(static_cast<float>(i % 4) - 1.5f, 1.0f + static_cast<float>(i),
                                   static_cast<float>(i / 4) - 1.0f));
    o.transform().SetRotation(Euler(static_cast<float>(i) * 13.0f, static_cast<float>(i) * 7, 0));
    if (i % 3 == 0) {
      o.AddComponent<SphereCollider>().SetRadius(0.4f);
    } else if (i % 3 == 1) {
      o.AddComponent<CapsuleCollider>().SetHeight(1.5f);
    } else {
      o.AddComponent<BoxCollider>();
    }
    o.AddComponent<Rigidbody>().SetMass(1.0f + static_cast<float>(i) * 0.5f);
    // Pushers go on bodies 0, 4 and 8, which are a sphere, a capsule and a box, so each shape gets
    // pushed once.
    if (i % 4 == 0) o.AddComponent<Pusher>();
  }
  GameObject& door = app->CreateObject("Door");
  door.transform().SetPosition(Vec3(6, 2, 0));
  door.AddComponent<BoxCollider>().SetSize(Vec3(2, 2, 0.2f));
  door.AddComponent<Rigidbody>();
  auto& hinge = door.AddComponent<HingeJoint>();
  hinge.SetAxis(kUp);
  // The door is 2 wide and centred at x = 6, so this anchor puts the hinge on its edge at x = 5.
  hinge.SetAnchor(Vec3(-1, 0, 0));
  hinge.SetUseMotor(true);
  hinge.SetMotor({60, 50});
  std::vector<uint64_t> hashes;
  auto& world = app->Service<Physics>()->ActiveWorld();
  for (int i = 0; i < ticks; ++i) {
    app->Tick();
    // Hashed after each tick, so entry i describes the state once i + 1 ticks have run.
    hashes.push_back(world.StateHash());
  }
  return hashes;
}

// Both runs happen in one process, one after the other, so state leaking from the first app into
// the second would show as well. ASSERT stops at the first differing tick, which is the useful
// one, as differences tend to spread from there.
TEST(PhysicsDeterminism, SameInputsGiveTheSameStateEveryTick) {
  auto first = RunScenario(300);
  auto second = RunScenario(300);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "tick " << i;
  // The hash follows the state: it is not the same value every tick.
  EXPECT_NE(first[10], first[200]);
}

// One call that must be refused, with a fragment of the error it has to log.
struct BadInputCase {
  const char* name;
  std::function<void(Rigidbody&)> act;
  const char* logged;
};

class BadInputTest : public PhysicsTest, public ::testing::WithParamInterface<BadInputCase> {};

// Lets the crate fall for five ticks, makes the bad call in mid-air and checks that the crate
// lands as if nothing had happened. This catches input that is reported but still stored.
TEST_P(BadInputTest, IsRefusedWithAnErrorNamingTheObject) {
  Ground();
  GameObject& parent = Object("Course");
  Rigidbody& body = Body("Crate", Vec3(0, 2, 0), 3.0f);
  // Gives the crate a parent so that the error must show the path "Course/Crate" and not just the
  // object's own name.
  body.transform().SetParent(&parent.transform());
  Tick(5);
  LogCapture log(app().log());
  GetParam().act(body);
  // 60 ticks are 1.2 seconds. The fall of about 1.5 units takes roughly 0.55, which leaves time to
  // settle.
  Tick(60);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Course/Crate"))
      << ::testing::PrintToString(log.Texts());
  EXPECT_TRUE(log.Contains(LogLevel::Error, GetParam().logged))
      << ::testing::PrintToString(log.Texts());
  // The world goes on: the crate still lands where it should, with finite numbers.
  EXPECT_TRUE(IsFinite(body.transform().position()));
  EXPECT_NEAR(body.transform().position().y, 0.5f, 0.05f);
  EXPECT_FLOAT_EQ(body.mass(), 3.0f);
  RaycastHit hit;
  EXPECT_TRUE(physics().Raycast(Vec3(0, 5, 0), -kUp, &hit));
}

// NaN has its own mass case because every ordered comparison with it is false, so a check such as
// mass <= 0 would let it through. The infinite impulse likewise needs a finiteness test, not just
// a NaN test. The last case sets the transform instead of calling the body, so its refusal comes
// as a pose error.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInputCase{"ZeroMass", [](Rigidbody& b) { b.SetMass(0.0f); }, "mass must be positive"},
        BadInputCase{"NegativeMass", [](Rigidbody& b) { b.SetMass(-2.0f); },
                     "mass must be positive"},
        BadInputCase{"NaNMass", [](Rigidbody& b) { b.SetMass(kNaN); }, "mass must be positive"},
        BadInputCase{"NaNForce", [](Rigidbody& b) { b.AddForce(Vec3(kNaN, 0, 0)); },
                     "force that is not finite"},
        BadInputCase{"InfiniteImpulse",
                     [](Rigidbody& b) {
                       b.AddForce(Vec3(0, std::numeric_limits<float>::infinity(), 0),
                                  ForceMode::Impulse);
                     },
                     "force that is not finite"},
        BadInputCase{"NaNTorque", [](Rigidbody& b) { b.AddTorque(Vec3(0, kNaN, 0)); },
                     "torque that is not finite"},
        BadInputCase{"NaNVelocity", [](Rigidbody& b) { b.SetVelocity(Vec3(kNaN)); },
                     "velocity that is not finite"},
        BadInputCase{"NaNMovePosition", [](Rigidbody& b) { b.MovePosition(Vec3(kNaN)); },
                     "position that is not finite"},
        BadInputCase{"NaNTransform",
                     [](Rigidbody& b) { b.transform().SetPosition(Vec3(0, kNaN, 0)); },
                     "pose of \"Course/Crate\" refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// Mesh data that cannot form a usable shape. Triangles index into vertices in groups of three; the
// convex cases leave them empty because a hull is built from the points alone.
struct MeshCase {
  const char* name;
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
  bool convex;
};

class DegenerateMeshTest : public PhysicsTest, public ::testing::WithParamInterface<MeshCase> {};

TEST_P(DegenerateMeshTest, IsRefusedAndTheWorldGoesOn) {
  const MeshCase& c = GetParam();
  LogCapture log(app().log());
  GameObject& o = Object("Broken");
  auto& mesh = o.AddComponent<MeshCollider>();
  mesh.SetConvex(c.convex);
  mesh.SetMesh(c.vertices, c.triangles);
  // A healthy body away from the broken mesh. It has no ground below it, so having dropped under y
  // = 1 proves that the step still ran.
  Rigidbody& box = Body("Box", Vec3(5, 1, 0));
  Tick(3);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Broken\" refused: degenerate mesh"))
      << ::testing::PrintToString(log.Texts());
  EXPECT_FALSE(mesh.inWorld());
  EXPECT_TRUE(IsFinite(box.transform().position()));
  EXPECT_LT(box.transform().position().y, 1.0f);
}

// ZeroArea has three points on one line, IndexOutOfRange asks for vertex 7 of 3, and NotTriples
// has two indices. FlatHull puts four points in the plane y = 0, which enclose no volume, and
// TooFewForHull has three points where a solid needs at least four.
INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateMeshTest,
    ::testing::Values(
        MeshCase{"Empty", {}, {}, false},
        MeshCase{"ZeroArea", {Vec3(0), Vec3(1, 0, 0), Vec3(2, 0, 0)}, {0, 1, 2}, false},
        MeshCase{"IndexOutOfRange", {Vec3(0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, {0, 1, 7}, false},
        MeshCase{"NotTriples", {Vec3(0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, {0, 1}, false},
        MeshCase{"NaNVertex", {Vec3(0), Vec3(kNaN), Vec3(0, 0, 1)}, {0, 1, 2}, false},
        MeshCase{"FlatHull", {Vec3(0), Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 1)}, {}, true},
        MeshCase{"TooFewForHull", {Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ConvexHullBodyLandsOnATriangleMesh) {
  GameObject& floor = Object("Floor");
  auto& mesh = floor.AddComponent<MeshCollider>();
  // Both triangles are wound so that their right-hand normals point up, towards the falling rock.
  // Keep that order when editing the indices.
  mesh.SetMesh({Vec3(-10, 0, -10), Vec3(10, 0, -10), Vec3(10, 0, 10), Vec3(-10, 0, 10)},
               {0, 2, 1, 0, 3, 2});
  GameObject& rock = Object("Rock", Vec3(0, 3, 0));
  auto& hull = rock.AddComponent<MeshCollider>();
  hull.SetConvex(true);
  // A pyramid with its base at -0.5 and its tip at 0.5. Resting on the base, its origin is 0.5
  // above the floor.
  hull.SetMesh({Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, -0.5f, -0.5f), Vec3(0.5f, -0.5f, 0.5f),
                Vec3(-0.5f, -0.5f, 0.5f), Vec3(0, 0.5f, 0)},
               {});
  rock.AddComponent<Rigidbody>();
  Tick(150);
  EXPECT_TRUE(mesh.inWorld());
  EXPECT_NEAR(rock.transform().position().y, 0.5f, 0.08f);
}

TEST_F(PhysicsTest, TriangleMeshOnADynamicBodyIsRefused) {
  LogCapture log(app().log());
  GameObject& o = Object("Slab", Vec3(0, 3, 0));
  // The triangle itself is valid, so the error must come from pairing a non-convex mesh with a
  // dynamic body.
  o.AddComponent<MeshCollider>().SetMesh({Vec3(0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, {0, 1, 2});
  o.AddComponent<Rigidbody>();
  Tick();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Slab\" refused: a triangle mesh cannot move"));
}

TEST_F(PhysicsTest, ComponentsComeFromSceneFiles) {
  app().scenes().AddSceneDocument("Course", nlohmann::json::parse(R"({
    "objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "layer": 3,
       "components": [{"type": "BoxCollider", "fields": {"size": [10, 1, 10]}}]},
      {"name": "Crate", "position": [0, 3, 0],
       "components": [
         {"type": "BoxCollider", "fields": {"friction": 0.9}},
         {"type": "Rigidbody", "fields": {"mass": 0, "drag": 0.5, "constraints": 112}}]}
    ]})"));
  // Starts after the document is registered and before it is loaded, since loading is what applies
  // the fields and logs the refused mass.
  LogCapture log(app().log());
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Course"));
  Tick(100);
  GameObject* crate = app().Find("Crate");
  ASSERT_NE(crate, nullptr);
  auto* body = crate->GetComponent<Rigidbody>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "mass must be positive on \"Crate\" refused"));
  // The refused mass of 0 leaves the default of 1, and the other fields of the same component are
  // still applied.
  EXPECT_FLOAT_EQ(body->mass(), 1.0f);
  EXPECT_FLOAT_EQ(body->drag(), 0.5f);
  EXPECT_TRUE(body->freezeRotation());
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f);
  RaycastHit hit;
  // The ground spans -5 to 5, so x = z = 3 is above it and clear of the crate. The mask 1 << 3
  // selects layer 3, which the scene file gives to the ground.
  ASSERT_TRUE(physics().Raycast(Vec3(3, 5, 3), -kUp, &hit, 10.0f, 1u << 3));
  EXPECT_EQ(hit.gameObject().name(), "Ground");
}

TEST_F(PhysicsTest, EachSceneHasItsOwnWorldAndGravity) {
  Body("Ball", Vec3(0, 50, 0));
  physics().SetGravity(Vec3(0, -1, 0));
  Tick(10);
  EXPECT_EQ(world().BodyCount(), 1u);
  app().scenes().AddSceneDocument("Next", nlohmann::json::parse(R"({"objects": []})"));
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Next"));
  // world() is called again after the load because the active scene, and with it the world, has
  // changed.
  EXPECT_EQ(world().BodyCount(), 0u);
  EXPECT_NEAR(world().gravity().y, -9.81f, 1e-6f) << "a new scene starts with default gravity";
}

TEST_F(PhysicsTest, BodyFollowsItsObjectIntoTheSceneThatSurvivesLoads) {
  Ground();
  Rigidbody& keeper = Body<SphereCollider>("Keeper", Vec3(0, 3, 0));
  Tick(5);
  app().DontDestroyOnLoad(keeper.gameObject());
  app().scenes().AddSceneDocument("Next", nlohmann::json::parse(R"({"objects": []})"));
  app().scenes().LoadScene("Next");
  // LoadScene only requests the load, unlike LoadSceneImmediately above, so the body changes
  // worlds during this tick.
  Tick(1);  // the load happens at the end of this frame
  PhysicsWorld* persistent = app().scenes().persistentScene().FindExtension<PhysicsWorld>();
  ASSERT_NE(persistent, nullptr);
  EXPECT_EQ(persistent->BodyCount(), 1u);
  EXPECT_EQ(keeper.world(), persistent);
  float y = keeper.transform().position().y;
  Tick(10);
  // The ground went away with its scene, so the keeper goes on falling. The raycast below must
  // find it although its world is not the active scene's.
  EXPECT_LT(keeper.transform().position().y, y) << "still simulated";
  RaycastHit hit;
  EXPECT_TRUE(physics().Raycast(keeper.transform().position() + Vec3(0, 5, 0), -kUp, &hit));
}

TEST_F(PhysicsTest, DestroyedBodiesLeaveTheWorld) {
  Ground();
  Rigidbody& a = Body("A", Vec3(0, 1, 0));
  Body("B", Vec3(3, 1, 0));
  Tick(3);
  EXPECT_EQ(world().BodyCount(), 2u);
  // Two boxes plus the ground; the ground has a collider but no body, so the two counts differ by
  // one.
  EXPECT_EQ(world().ColliderCount(), 3u);
  app().Destroy(a.gameObject());
  Tick(3);
  EXPECT_EQ(world().BodyCount(), 1u);
  EXPECT_EQ(world().ColliderCount(), 2u);
  RaycastHit hit;
  ASSERT_TRUE(physics().Raycast(Vec3(0, 5, 0), -kUp, &hit));
  EXPECT_EQ(hit.gameObject().name(), "Ground") << "nothing left where A stood";
}

// Changes the colliders under a live body and checks both its list and what rays hit. Gravity is
// off so that the body stays at y = 10, below the rays.
TEST_F(PhysicsTest, AddingAndRemovingCollidersRebuildsTheCompound) {
  GameObject& root = Object("Root", Vec3(0, 10, 0));
  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.SetUseGravity(false);
  root.AddComponent<BoxCollider>();
  Tick();
  EXPECT_EQ(body.attachedColliders().size(), 1u);
  auto& extra = root.AddComponent<SphereCollider>();
  extra.SetCenter(Vec3(0, 0, 2));
  Tick();
  EXPECT_EQ(body.attachedColliders().size(), 2u);
  RaycastHit hit;
  // The box reaches only to z = 0.5, so a ray at z = 2 can hit nothing but the sphere. The same
  // ray must miss once the sphere is destroyed.
  EXPECT_TRUE(physics().Raycast(Vec3(0, 20, 2), -kUp, &hit));
  app().Destroy(extra);
  Tick();
  EXPECT_EQ(body.attachedColliders().size(), 1u);
  EXPECT_FALSE(physics().Raycast(Vec3(0, 20, 2), -kUp, &hit));
  // Without its body the remaining collider stays behind as a static one.
  app().Destroy(body);
  Tick();
  EXPECT_EQ(world().BodyCount(), 0u);
  EXPECT_TRUE(physics().Raycast(Vec3(0, 20, 0), -kUp, &hit));
  EXPECT_EQ(hit.rigidbody(), nullptr);
}

TEST_F(PhysicsTest, ScaledObjectsScaleTheirShapes) {
  GameObject& o = Object("Big", Vec3(0, 0, 0));
  o.transform().SetLocalScale(Vec3(4, 1, 1));
  o.AddComponent<BoxCollider>();
  RaycastHit hit;
  // Cast without a Tick first, so the query has to pick up the new collider itself. Scale 4 gives
  // a half width of 2, and 10 - 2 = 8.
  ASSERT_TRUE(physics().Raycast(Vec3(10, 0, 0), -kRight, &hit));
  EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);
  o.transform().SetLocalScale(Vec3(2, 1, 1));
  Tick();
  ASSERT_TRUE(physics().Raycast(Vec3(10, 0, 0), -kRight, &hit));
  // Scale 2 gives a half width of 1, so the distance grows to 9.
  EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
}

}  // namespace
}  // namespace engine::testing
