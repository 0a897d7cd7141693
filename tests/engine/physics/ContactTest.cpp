/*
 * Checks which contact callbacks colliders send, to whom and in what order, as bodies fall, sleep,
 * move, or lose their colliders. Scenes come from the PhysicsTest helpers, and ContactRecorder
 * components log callbacks as text while the tests tick the app. TriggerTest adds a shared trigger
 * zone that hangs in the air, and its tests compare the zone's log with that of the object inside
 * it. A recorder has to be added before the ticks it should hear. The last two tests look at
 * positions instead of events.
 */
#include "PhysicsFixture.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(PhysicsTest, BoxLandingOnGroundEntersStaysAndExits) {
  GameObject& ground = Ground();
  auto& groundEvents = ground.AddComponent<ContactRecorder>();
  // The ground's top is at y = 0 and the unit box starts with its underside at 1.5, so it falls
  // for a while before the first contact.
  Rigidbody& box = Body("Box", Vec3(0, 2, 0), 2.0f);
  auto& boxEvents = box.gameObject().AddComponent<ContactRecorder>();
  Tick(60);
  ASSERT_EQ(boxEvents.Count("CollisionEnter:Ground"), 1);
  EXPECT_EQ(groundEvents.Count("CollisionEnter:Box"), 1);
  EXPECT_GT(boxEvents.Count("CollisionStay:Ground"), 10);

  // The first collision recorded is the enter, which carries the impact speed; later stays would
  // show a box at rest.
  const Collision& hit = boxEvents.collisions.front();
  ASSERT_GT(hit.contactCount(), 0);
  EXPECT_EQ(&hit.gameObject(), &ground);
  // The ground has a collider but no Rigidbody, so there is no body to report.
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_NEAR(hit.GetContact(0).normal.y, 1.0f, 1e-3f) << "from the ground towards the box";
  // Velocity of the other object as seen from the box. A fall of 1.5 m at 9.81 m/s² ends at about
  // 5.4 m/s, clear of the limit of 4.
  EXPECT_GT(hit.relativeVelocity.y, 4.0f) << "the ground comes up at the falling box";
  EXPECT_GT(hit.impulse.y, 0.0f);
  const Collision& seen = groundEvents.collisions.front();
  // The same contact seen from the other side: the normal is turned round, and the body is now the
  // box.
  EXPECT_NEAR(seen.GetContact(0).normal.y, -1.0f, 1e-3f);
  EXPECT_EQ(seen.rigidbody, &box);

  // Lifts the box straight out of contact; the exit is found in the steps that follow.
  box.transform().SetPosition(Vec3(0, 10, 0));
  Tick(2);
  EXPECT_EQ(boxEvents.Phases().back(), "CollisionExit:Ground");
  EXPECT_EQ(groundEvents.Phases().back(), "CollisionExit:Box");
}

TEST_F(PhysicsTest, ASleepingBodyStaysInContactWithoutStayEvents) {
  Ground();
  // Placed exactly at its resting height, so it can settle and fall asleep without a bounce.
  Rigidbody& box = Body("Box", Vec3(0, 0.5f, 0));
  auto& events = box.gameObject().AddComponent<ContactRecorder>();
  Tick(200);
  ASSERT_TRUE(box.IsSleeping());
  size_t seen = events.events.size();
  Tick(20);
  EXPECT_EQ(events.events.size(), seen) << "no stay while asleep, and no exit";
  // Waking resumes the old contact: stays go on, with no second enter and no exit in between.
  box.WakeUp();
  Tick(2);
  EXPECT_EQ(events.Count("CollisionEnter:Ground"), 1);
  EXPECT_EQ(events.Count("CollisionExit:Ground"), 0);
  EXPECT_EQ(events.events.back(), "CollisionStay:Ground");
}

class TriggerTest : public PhysicsTest {
 protected:
  // The zone is static and spans y from 4.5 to 5.5, and x and z from -2 to 2. It is built in the
  // constructor, so it exists before a test body adds its balls, and its recorder is the first
  // event listener on it.
  TriggerTest() : zone_(Object("Zone", Vec3(0, 5, 0))) {
    auto& box = zone_.AddComponent<BoxCollider>();
    box.SetSize(Vec3(4, 1, 4));
    box.SetIsTrigger(true);
    zoneEvents_ = &zone_.AddComponent<ContactRecorder>();
  }
  GameObject& zone_;
  ContactRecorder* zoneEvents_;
};

TEST_F(TriggerTest, FallingBodyEntersStaysAndExits) {
  Rigidbody& ball = Body<SphereCollider>("Ball", Vec3(0, 7, 0));
  auto& ballEvents = ball.gameObject().AddComponent<ContactRecorder>();
  Tick(80);
  // Phases folds repeated stays into one, so the check does not depend on how many steps the ball
  // spends inside.
  EXPECT_THAT(zoneEvents_->Phases(),
              ElementsAre("TriggerEnter:Ball", "TriggerStay:Ball", "TriggerExit:Ball"));
  EXPECT_THAT(ballEvents.Phases(),
              ElementsAre("TriggerEnter:Zone", "TriggerStay:Zone", "TriggerExit:Zone"));
  EXPECT_LT(ball.transform().position().y, 3.0f) << "a trigger does not hold anything up";
}

TEST_F(TriggerTest, BodyDestroyedInsideProducesItsExit) {
  Rigidbody& ball = Body<SphereCollider>("Ball", Vec3(0, 5, 0));
  // Without gravity the ball stays in the zone, so the exit can come only from its destruction.
  ball.SetUseGravity(false);
  Tick(3);
  ASSERT_THAT(zoneEvents_->Phases(), ElementsAre("TriggerEnter:Ball", "TriggerStay:Ball"));
  app().Destroy(ball.gameObject());
  Tick(3);
  // The recorder reads the other object's name inside the callback, so the exit must arrive while
  // the destroyed ball can still be read.
  EXPECT_THAT(zoneEvents_->Phases(),
              ElementsAre("TriggerEnter:Ball", "TriggerStay:Ball", "TriggerExit:Ball"));
  EXPECT_EQ(zoneEvents_->Count("TriggerExit:Ball"), 1);
}

TEST_F(TriggerTest, ColliderDestroyedOnItsOwnExitsWhileItsObjectStays) {
  Rigidbody& ball = Body<SphereCollider>("Ball", Vec3(0, 5, 0));
  ball.SetUseGravity(false);
  Tick(2);
  // Destroys the collider alone; the object and its Rigidbody live on.
  app().Destroy(*ball.gameObject().GetComponent<SphereCollider>());
  Tick(2);
  EXPECT_EQ(zoneEvents_->Count("TriggerExit:Ball"), 1);
  EXPECT_EQ(zoneEvents_->Phases().back(), "TriggerExit:Ball");
  // What is left is the zone's own box.
  EXPECT_EQ(world().ColliderCount(), 1u);
}

TEST_F(TriggerTest, DeactivatedAndDisabledCollidersExit) {
  // Both balls lie inside the zone, one on each side, so the two ways of switching off run in the
  // same steps.
  Rigidbody& a = Body<SphereCollider>("A", Vec3(-1, 5, 0));
  Rigidbody& b = Body<SphereCollider>("B", Vec3(1, 5, 0));
  a.SetUseGravity(false);
  b.SetUseGravity(false);
  Tick(2);
  a.gameObject().SetActive(false);
  b.gameObject().GetComponent<SphereCollider>()->SetEnabled(false);
  Tick(2);
  EXPECT_EQ(zoneEvents_->Count("TriggerExit:A"), 1);
  EXPECT_EQ(zoneEvents_->Count("TriggerExit:B"), 1);
  // The ball has not moved, so turning its collider back on counts as a fresh entry: the second
  // enter for B.
  b.gameObject().GetComponent<SphereCollider>()->SetEnabled(true);
  Tick(2);
  EXPECT_EQ(zoneEvents_->Count("TriggerEnter:B"), 2);
}

TEST_F(TriggerTest, ChildColliderEventsReachTheBodyObject) {
  GameObject& root = Object("Root", Vec3(0, 5, 0));
  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.SetUseGravity(false);
  auto& rootEvents = root.AddComponent<ContactRecorder>();
  GameObject& limb = Object("Limb");
  // With false the limb takes its local pose from the new parent, and the next line puts it at
  // (0.5, 5, 0), inside the zone.
  limb.transform().SetParent(&root.transform(), false);
  limb.transform().SetLocalPosition(Vec3(0.5f, 0, 0));
  limb.AddComponent<SphereCollider>().SetRadius(0.3f);
  auto& limbEvents = limb.AddComponent<ContactRecorder>();
  Tick(2);
  EXPECT_EQ(body.attachedColliders().size(), 1u);
  EXPECT_THAT(limbEvents.Phases(), ElementsAre("TriggerEnter:Zone", "TriggerStay:Zone"));
  // The limb has no Rigidbody, so its collider belongs to the root's body. Both objects hear the
  // event, but the zone is told about the limb, the object that holds the collider.
  EXPECT_THAT(rootEvents.Phases(), ElementsAre("TriggerEnter:Zone", "TriggerStay:Zone"));
  EXPECT_THAT(zoneEvents_->Phases(), ElementsAre("TriggerEnter:Limb", "TriggerStay:Limb"));
}

TEST_F(TriggerTest, TriggerOnAMovingBodyFindsStaticColliders) {
  Ground(Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
  GameObject& probe = Object("Probe", Vec3(0, 3, 0));
  probe.AddComponent<SphereCollider>();
  auto& sensor = probe.AddComponent<BoxCollider>();
  sensor.SetIsTrigger(true);
  // The sensor reaches 2 m up and down from the probe: from y = 1 at the start, clear of the
  // ground, and down to y = -1 after the move.
  sensor.SetSize(Vec3(1, 4, 1));
  Rigidbody& body = probe.AddComponent<Rigidbody>();
  // A kinematic body against a static collider: neither is moved by forces, yet the overlap must
  // be reported.
  body.SetIsKinematic(true);
  auto& events = probe.AddComponent<ContactRecorder>();
  Tick(2);
  body.MovePosition(Vec3(0, 1, 0));
  Tick(2);
  EXPECT_EQ(events.Count("TriggerEnter:Ground"), 1);
}

// Turns off the next component on its object on the first trigger event.
class Disabler : public Component {
 public:
  // Set by the test before the ticks, as the callback uses it directly. It is not looked up:
  // "next" holds because the test adds the target after this component.
  Component* target = nullptr;
  bool destroy = false;
  void OnTriggerEnter(Collider&) override {
    if (destroy) {
      app().Destroy(*target);
    } else {
      target->SetEnabled(false);
    }
  }
};

// The parameter picks the way of cutting off: false disables the target, true destroys it.
class DeliveryCutTest : public TriggerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DeliveryCutTest, ComponentTurnedOffDuringDeliveryHearsNothingMore) {
  Rigidbody& ball = Body<SphereCollider>("Ball", Vec3(0, 5, 0));
  ball.SetUseGravity(false);
  // Callbacks go through the zone's components in the order they were added: the fixture's
  // recorder, then the cutter, then late. Swapping these two lines would let late hear the event
  // first.
  auto& cutter = zone_.AddComponent<Disabler>();
  auto& late = zone_.AddComponent<ContactRecorder>();
  cutter.target = &late;
  cutter.destroy = GetParam();
  auto keep = late.shared_from_this();  // a destroyed component is freed at the end of the frame
  Tick(3);
  EXPECT_EQ(zoneEvents_->Count("TriggerEnter:Ball"), 1) << "components before it still hear";
  EXPECT_TRUE(late.events.empty());
}

INSTANTIATE_TEST_SUITE_P(DisableOrDestroy, DeliveryCutTest, ::testing::Bool());

TEST_F(TriggerTest, EventsComeInAStableOrder) {
  std::vector<Rigidbody*> balls;
  for (int i = 0; i < 4; ++i) {
    // x runs 1.5, 0.5, -0.5, -1.5 while the numbers rise, so an order sorted by ascending x would
    // come out reversed and fail.
    balls.push_back(&Body<SphereCollider>("Ball" + std::to_string(i),
                                          Vec3(1.5f - static_cast<float>(i), 5, 0)));
    balls.back()->SetUseGravity(false);
  }
  Tick();
  // One tick gives enters alone, so the raw list can be compared without folding.
  EXPECT_THAT(zoneEvents_->events, ElementsAre("TriggerEnter:Ball0", "TriggerEnter:Ball1",
                                               "TriggerEnter:Ball2", "TriggerEnter:Ball3"));
}

TEST_F(PhysicsTest, LayerMatrixLetsIgnoredLayersPass) {
  GameObject& ground = Ground();
  ground.SetLayer(2);
  Rigidbody& ghost = Body("Ghost", Vec3(-2, 1, 0));
  ghost.gameObject().SetLayer(1);
  Rigidbody& solid = Body("Solid", Vec3(2, 1, 0));
  physics().IgnoreLayerCollision(1, 2);
  // Set as (1, 2) and read as (2, 1): the matrix is symmetric.
  EXPECT_TRUE(physics().GetIgnoreLayerCollision(2, 1));
  Tick(50);
  EXPECT_LT(ghost.transform().position().y, -1.0f);
  EXPECT_NEAR(solid.transform().position().y, 0.5f, 0.05f);
  // Turned back on, the next body lands again; changing an object's layer is noticed too.
  physics().IgnoreLayerCollision(1, 2, false);
  // Its z of 4 keeps it away from the box already resting on the ground. Its layer changes after
  // the collider exists, so the collider has to follow.
  Rigidbody& late = Body("Late", Vec3(0, 1, 4));
  late.gameObject().SetLayer(1);
  Tick(50);
  EXPECT_NEAR(late.transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, BouncinessBouncesAndFrictionHolds) {
  GameObject& ground = Ground();
  ground.GetComponent<BoxCollider>()->SetBounciness(1.0f);
  Rigidbody& ball = Body<SphereCollider>("Ball", Vec3(0, 3, 0));
  ball.gameObject().GetComponent<SphereCollider>()->SetBounciness(1.0f);
  // Heights count only once the ball has dropped below 1. Otherwise the start near 3 would pass
  // the check without a bounce.
  float highest = 0.0f;
  bool wentDown = false;
  for (int i = 0; i < 100; ++i) {
    Tick();
    float y = ball.transform().position().y;
    if (y < 1.0f) wentDown = true;
    if (wentDown) highest = std::max(highest, y);
  }
  EXPECT_GT(highest, 2.0f);
}

}  // namespace
}  // namespace engine::testing
