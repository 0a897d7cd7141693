#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/SphereCollider.h"
#include "game/obstacles/CarryRigidBodies.h"
#include "game/obstacles/ConveyorPlatform.h"
#include "game/obstacles/IceFloor.h"
#include "game/obstacles/MovingPlatform.h"
#include "game/obstacles/ParentOnCollision.h"
#include "game/obstacles/RiderSet.h"
#include "game/obstacles/RiderState.h"
#include "game/obstacles/RotatingObstacle.h"
#include "game/obstacles/RotatingPlatform.h"
#include "net/view/NetworkView.h"
#include "tests/game/obstacles/ObstacleFixture.h"

namespace game::testing {
namespace {

using engine::Vec3;

class RiderTest : public ObstacleTest {
 protected:
  // A character as the maps spawn one: a network object (alone, this peer's) with a limb below
  // its root that has a collider of its own.
  PlayerMovement& Rider(Vec3 position) {
    PlayerMovement& character = Character(position);
    Scoped([&] {
      character.gameObject().AddComponent<net::NetworkView>();
      engine::GameObject& limb = app().CreateObject("Limb");
      limb.transform().SetParent(&character.transform(), false);
      limb.AddComponent<engine::SphereCollider>();
    });
    return character;
  }

  static engine::Collider& Limb(PlayerMovement& character) {
    return *character.transform().GetChild(0).gameObject().GetComponent<engine::Collider>();
  }
  static engine::Collider& Capsule(PlayerMovement& character) {
    return *character.GetComponent<engine::CapsuleCollider>();
  }

  // The contact of one of the character's colliders, as the physics world delivers it.
  static engine::Collision Touch(engine::Collider& collider) {
    engine::Collision c;
    c.collider = &collider;
    c.rigidbody = collider.attachedRigidbody();
    return c;
  }
};

TEST_F(RiderTest, ARiderIsInTheSetOnceAndLeavesWithItsLastContact) {
  RiderSet set;
  PlayerMovement& a = Rider(Vec3(0, 1, 0));
  PlayerMovement& b = Rider(Vec3(3, 1, 0));
  EXPECT_TRUE(set.Enter(a.gameObject()));
  EXPECT_FALSE(set.Enter(a.gameObject())) << "a second collider of the same rider";
  EXPECT_TRUE(set.Enter(b.gameObject()));
  EXPECT_FALSE(set.Exit(a.gameObject()));
  EXPECT_TRUE(set.Contains(a.gameObject()));
  EXPECT_TRUE(set.Exit(a.gameObject()));
  EXPECT_FALSE(set.Contains(a.gameObject()));
  EXPECT_FALSE(set.Exit(a.gameObject())) << "gone means gone";
  Scoped([&] { app().Destroy(b.gameObject()); });
  Tick();
  EXPECT_TRUE(set.Alive().empty()) << "a destroyed rider is skipped";
}

TEST_F(RiderTest, ACharacterStandingOnAMovingPlatformGoesAlongAndLeavesTheListWhenOff) {
  Ground(Vec3(0, -20, 0));
  BeginRound();
  auto& platform = Piece<MovingPlatform>(Vec3(0, 0, 0), Vec3(6, 0.5f, 6));
  platform.targetPoints = {Vec3(30, 0, 0)};
  PlayerMovement& character = Rider(Vec3(0, 1.3f, 0));
  character.canMove = false;
  RunRound();
  Seconds(1);
  ASSERT_TRUE(platform.playersOnBlock.Contains(character.gameObject()));
  Seconds(3);
  float platformX = platform.transform().position().x;
  EXPECT_NEAR(platformX, 8.0f, 0.1f);
  EXPECT_NEAR(character.transform().position().x, platformX, 0.6f)
      << "the rider fell behind or ran ahead";
  // Lifted off by a fall zone's return: it leaves the list.
  Scoped([&] {
    character.body()->SetPosition(Vec3(-30, 5, 0));
    character.transform().SetPosition(Vec3(-30, 5, 0));
  });
  Seconds(0.5);
  EXPECT_FALSE(platform.playersOnBlock.Contains(character.gameObject()));
}

// A character's record saves what the surface found and gives it back: the belt's extra gravity
// goes back to the template's own factor, not to 1.
TEST_F(RiderTest, AConveyorHoldsACharacterDownAndGivesBackItsOwnGravityFactor) {
  auto& belt = Surface<ConveyorPlatform>(Vec3(0, 0, 0));
  belt.useForce = true;
  PlayerMovement& character = Rider(Vec3(0, 1.1f, 0));
  character.gravityMultiplier = 2.0f;
  Seconds(1);
  EXPECT_EQ(character.gravityMultiplier, ConveyorPlatform::kGravityMultiplier);
  Scoped([&] {
    character.body()->SetPosition(Vec3(40, 1.1f, 0));
    character.transform().SetPosition(Vec3(40, 1.1f, 0));
  });
  Seconds(0.5);
  EXPECT_EQ(character.gravityMultiplier, 2.0f);
}

TEST_F(RiderTest, AConveyorCarriesWhatStandsOnItAlongItsForward) {
  Surface<ConveyorPlatform>(Vec3(0, 0, 0), Vec3(6, 1, 40));
  Scoped([&] { app().Find("Surface")->transform().SetRotation(engine::Euler(0, 90, 0)); });
  PlayerMovement& character = Rider(Vec3(0, 1.1f, 0));
  character.canMove = false;
  Seconds(2);
  // 5 m/s along world +x (its forward turned 90°).
  EXPECT_NEAR(character.transform().position().x, 10.0f, 1.0f);
}

TEST_F(RiderTest, IceSlowsACharacterOnceOverTwoTilesAndGivesItsValuesBack) {
  auto& left = Surface<IceFloor>(Vec3(-3, 0, 0));
  auto& right = Surface<IceFloor>(Vec3(3, 0, 0));
  PlayerMovement& character = Rider(Vec3(0, 1.1f, 0));
  float speed = character.moveSpeed;
  float counter = character.counterMovement;
  RiderState& state = RiderState::Of(character);
  state.EnterIce(left, left.weight);
  state.EnterIce(right, right.weight);
  EXPECT_FLOAT_EQ(character.moveSpeed, speed / 3.0f) << "two tiles divided the drive twice";
  EXPECT_EQ(character.counterMovement, 0.0f);
  EXPECT_FALSE(character.animSpeedVelocity);
  state.LeaveIce(left);
  EXPECT_FLOAT_EQ(character.moveSpeed, speed / 3.0f) << "still on the right tile";
  state.LeaveIce(right);
  EXPECT_FLOAT_EQ(character.moveSpeed, speed);
  EXPECT_FLOAT_EQ(character.counterMovement, counter);
  EXPECT_TRUE(character.animSpeedVelocity);
}

TEST_F(RiderTest, StandingOnIceAndSteppingOffThroughThePhysicsWorld) {
  Surface<IceFloor>(Vec3(0, 0, 0));
  PlayerMovement& character = Rider(Vec3(0, 1.1f, 0));
  character.canMove = false;
  float speed = character.moveSpeed;
  Seconds(1);
  EXPECT_FLOAT_EQ(character.moveSpeed, speed / 3.0f);
  Scoped([&] {
    character.body()->SetPosition(Vec3(40, 5, 0));
    character.transform().SetPosition(Vec3(40, 5, 0));
  });
  Seconds(0.5);
  EXPECT_FLOAT_EQ(character.moveSpeed, speed);
}

// As written, the contact end detached the object that stopped touching: a limb, so the character
// stayed a child of the platform after it had left.
TEST_F(RiderTest, ParentOnCollisionLetsGoOfTheRootItTookWhicheverColliderLeaves) {
  auto& carrier = Piece<ParentOnCollision>(Vec3(0, 0, 0));
  PlayerMovement& character = Rider(Vec3(0, 1.2f, 0));
  Scoped([&] {
    carrier.OnCollisionEnter(Touch(Capsule(character)));
    carrier.OnCollisionEnter(Touch(Limb(character)));
  });
  EXPECT_EQ(character.transform().parent(), &carrier.transform());
  Scoped([&] { carrier.OnCollisionExit(Touch(Capsule(character))); });
  EXPECT_EQ(character.transform().parent(), &carrier.transform()) << "the limb still touches";
  Scoped([&] { carrier.OnCollisionExit(Touch(Limb(character))); });
  EXPECT_EQ(character.transform().parent(), nullptr);
  EXPECT_EQ(Limb(character).transform().parent(), &character.transform());
}

TEST_F(RiderTest, ATurntableThrowsALeavingRiderForwardAtAFifteenthOfItsSpeed) {
  BeginRound();
  auto& table = Piece<RotatingPlatform>(Vec3(0, 0, 0), Vec3(8, 0.5f, 8));
  PlayerMovement& character = Rider(Vec3(0, 1.2f, 0));
  RunRound();
  Scoped([&] {
    character.transform().SetRotation(engine::Euler(0, 90, 0));
    character.body()->SetVelocity(Vec3(0.0f));
    table.OnCollisionEnter(Touch(Capsule(character)));
  });
  EXPECT_EQ(character.transform().parent(), &table.transform());
  Scoped([&] {
    character.body()->SetUseGravity(false);
    table.OnCollisionExit(Touch(Capsule(character)));
  });
  EXPECT_EQ(character.transform().parent(), nullptr);
  Tick();
  // One step of the character's own counter movement takes a little off the throw.
  Vec3 v = character.body()->velocity();
  EXPECT_NEAR(v.x, 100.0f / 15.0f, 1.0f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);
}

// As written, the carrier turned its riders by the plain difference of Euler angles: from 350° to
// 10° that is -340°, a rider flung round the other way.
TEST_F(RiderTest, CarriedRidersFollowTheTurnThroughTheWrapOfTheAngle) {
  auto& carrier = Piece<CarryRigidBodies>(Vec3(0, 0, 0));
  PlayerMovement& character = Rider(Vec3(2, 1, 0));
  Scoped([&] {
    carrier.transform().SetRotation(engine::Euler(0, 350, 0));
    carrier.CarryAll();
    carrier.rigidBodies.Enter(character.gameObject());
    carrier.transform().SetPositionAndRotation(Vec3(1, 0, 0), engine::Euler(0, 10, 0));
    carrier.CarryAll();
  });
  // 20° about the carrier's old place, then 1 m along with it.
  Vec3 expected = Vec3(1, 0, 0) + engine::AngleAxis(20.0f, engine::kUp) * Vec3(2, 1, 0);
  EXPECT_LT(glm::length(character.transform().position() - expected), 1e-3f);
  EXPECT_NEAR(Degrees(character.transform().rotation(), engine::QuatIdentity()), 20.0f, 1e-2f);
}

// A disc that turns by itself and carries its riders: they go round with it, once, not dragged a
// second time by the disc's own sweep.
TEST_F(RiderTest, ARiderOnATurningCarrierGoesRoundWithItOnce) {
  BeginRound();
  auto& disc = Piece<RotatingObstacle>(Vec3(0, 0, 0), Vec3(12, 0.5f, 12));
  disc.rotationSpeed = 30.0f;
  Scoped([&] { disc.gameObject().AddComponent<CarryRigidBodies>(); });
  PlayerMovement& character = Rider(Vec3(3, 1.3f, 0));
  character.canMove = false;
  RunRound();
  Seconds(3);  // 90°
  Vec3 at = character.transform().position();
  float angle = glm::degrees(std::atan2(-at.z, at.x));
  EXPECT_NEAR(angle, 90.0f, 8.0f) << "at " << at.x << ", " << at.z;
  EXPECT_NEAR(std::sqrt(at.x * at.x + at.z * at.z), 3.0f, 0.5f);
}

TEST_F(RiderTest, ACarrierGivesTheCapsuleItsMaterialBackAndKeepsOtherRidersWhenOneLeaves) {
  auto& carrier = Piece<CarryRigidBodies>(Vec3(0, 0, 0));
  PlayerMovement& a = Rider(Vec3(0, 1.2f, 0));
  PlayerMovement& b = Rider(Vec3(2, 1.2f, 0));
  a.isBot = b.isBot = true;
  Scoped([&] {
    Capsule(a).SetFriction(0.1f);
    carrier.OnCollisionEnter(Touch(Capsule(a)));
    carrier.OnCollisionEnter(Touch(Capsule(b)));
  });
  EXPECT_FLOAT_EQ(Capsule(a).friction(), engine::kDefaultFriction);
  Scoped([&] { carrier.OnCollisionExit(Touch(Capsule(a))); });
  EXPECT_FLOAT_EQ(Capsule(a).friction(), 0.1f);
  EXPECT_TRUE(carrier.rigidBodies.Contains(b.gameObject())) << "b still stands there";
}

}  // namespace
}  // namespace game::testing
