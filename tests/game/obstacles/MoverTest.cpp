#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "game/obstacles/MovingPlatform.h"
#include "game/obstacles/Pendulum.h"
#include "game/obstacles/RotatingObstacle.h"
#include "game/obstacles/RotatingPlatform.h"
#include "game/obstacles/UpDownObstacle.h"
#include "tests/game/obstacles/ObstacleFixture.h"

namespace game::testing {
namespace {

using engine::Vec3;

// How far a piece is from where it was placed: metres moved plus degrees turned.
float Moved(const engine::Transform& t, Vec3 position, engine::Quat rotation) {
  return glm::length(t.position() - position) + Degrees(t.rotation(), rotation);
}

struct GateCase {
  const char* name;
  std::function<engine::Component&(ObstacleTest&)> make;
};

void PrintTo(const GateCase& c, std::ostream* os) {
  *os << c.name;
}

class MoverGateTest : public ObstacleTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(MoverGateTest, StandsStillUntilTheRoundRunsThenMoves) {
  BeginRound();
  engine::Component& piece = GetParam().make(*this);
  Vec3 placed = piece.transform().position();
  engine::Quat turned = piece.transform().rotation();
  Seconds(2);
  EXPECT_LT(Moved(piece.transform(), placed, turned), 1e-4f) << "moved during the countdown";
  RunRound();
  Seconds(1.5);
  EXPECT_GT(Moved(piece.transform(), placed, turned), 0.5f) << "still after the start";
}

INSTANTIATE_TEST_SUITE_P(Pieces, MoverGateTest,
                         ::testing::Values(GateCase{"MovingPlatform",
                                                    [](ObstacleTest& t) -> engine::Component& {
                                                      auto& p =
                                                          t.Piece<MovingPlatform>(Vec3(0, 5, 0));
                                                      p.targetPoints = {Vec3(10, 5, 0)};
                                                      return p;
                                                    }},
                                           GateCase{"UpDownObstacle",
                                                    [](ObstacleTest& t) -> engine::Component& {
                                                      return t.Piece<UpDownObstacle>(Vec3(0, 5, 0));
                                                    }},
                                           GateCase{"Pendulum",
                                                    [](ObstacleTest& t) -> engine::Component& {
                                                      return t.Piece<Pendulum>(Vec3(0, 5, 0));
                                                    }},
                                           // As written the turntable had no gate at all.
                                           GateCase{"RotatingPlatform",
                                                    [](ObstacleTest& t) -> engine::Component& {
                                                      return t.Piece<RotatingPlatform>(
                                                          Vec3(0, 5, 0));
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObstacleTest, MovingPlatformWithoutTargetPointsStaysPut) {
  BeginRound();
  RunRound();
  auto& platform = Piece<MovingPlatform>(Vec3(1, 2, 3));
  Seconds(2);
  EXPECT_LT(glm::length(platform.transform().position() - Vec3(1, 2, 3)), 1e-5f);
}

TEST_F(ObstacleTest, MovingPlatformWithOnePointReachesItAndWaitsThereForGood) {
  BeginRound();
  auto& platform = Piece<MovingPlatform>(Vec3(0, 5, 0));
  platform.targetPoints = {Vec3(4, 5, 0)};
  RunRound();
  Seconds(1);
  EXPECT_NEAR(platform.transform().position().x, 2.0f, 0.06f);
  Seconds(9);
  EXPECT_LT(glm::length(platform.transform().position() - Vec3(4, 5, 0)), 1e-3f);
  EXPECT_TRUE(platform.isDelaying());
  EXPECT_EQ(platform.currentTargetIndex, 0);
}

// As written, a waiting platform noted its arrival again on every step it stood there, so the
// wait never ended: it leaves after delayAfterReach.
TEST_F(ObstacleTest, MovingPlatformWaitsAtEachPointThenLeavesIt) {
  BeginRound();
  auto& platform = Piece<MovingPlatform>(Vec3(0, 5, 0));
  platform.targetPoints = {Vec3(0, 5, 0), Vec3(6, 5, 0)};
  platform.delayAfterReach = 1.0f;
  RunRound();
  Seconds(0.9);
  EXPECT_NEAR(platform.transform().position().x, 0.0f, 1e-3f) << "left before its wait was over";
  EXPECT_TRUE(platform.isDelaying());
  Seconds(1.1);  // 2 s: 1 s of way at 2 m/s
  EXPECT_NEAR(platform.transform().position().x, 2.0f, 0.06f);
  EXPECT_EQ(platform.currentTargetIndex, 1);
  Seconds(3);  // 5 s: arrived at 4 s, waiting until 5 s
  EXPECT_NEAR(platform.transform().position().x, 6.0f, 0.06f);
  Seconds(2);  // 7 s: on the way back for 2 s
  EXPECT_NEAR(platform.transform().position().x, 2.0f, 0.06f);
  EXPECT_EQ(platform.currentTargetIndex, 0);
}

TEST_F(ObstacleTest, UpDownObstacleRisesFallsBackAndRepeatsWithoutPause) {
  BeginRound();
  auto& lift = Piece<UpDownObstacle>(Vec3(0, 1, 0));
  RunRound();
  // 4 m at 2 m/s: up for 2 s, down for 2 s.
  struct Expect {
    double at;
    float height;
    bool up;
  };
  double now = 0.0;
  for (Expect e : {Expect{1.0, 2.0f, true}, Expect{2.5, 3.0f, false}, Expect{4.0, 0.0f, true},
                   Expect{5.0, 2.0f, true}, Expect{7.5, 1.0f, false}}) {
    Seconds(e.at - now);
    now = e.at;
    EXPECT_NEAR(lift.transform().position().y, 1.0f + e.height, 0.06f) << "at " << e.at << " s";
    if (e.height > 0.5f) {
      EXPECT_EQ(lift.movingUp(), e.up) << "at " << e.at << " s";
    }
  }
}

// As written, the swing replaced the placed rotation: a pendulum turned to hang across the
// course swung along it.
TEST_F(ObstacleTest, PendulumSwingsAboutItsOwnAxisFromItsPlacedRotation) {
  BeginRound();
  engine::Quat placed = engine::Euler(0, 90, 0);
  auto& pendulum = Piece<Pendulum>(Vec3(0, 8, 0), Vec3(0.5f, 6, 0.5f), placed);
  RunRound();
  // A quarter period at swingSpeed 1: the full swing.
  Seconds(M_PI / 2);
  engine::Quat now = pendulum.transform().rotation();
  EXPECT_NEAR(Degrees(now, placed), 45.0f, 1.5f);
  // Its own right axis (world -z once turned 90° about y) stays put; that is what it swings about.
  Vec3 right = now * engine::kRight;
  EXPECT_GT(glm::dot(right, placed * engine::kRight), 0.999f);
  EXPECT_NEAR(pendulum.currentAngle(), 45.0f, 1.0f);
  Seconds(M_PI * 0.9);
  EXPECT_NEAR(pendulum.currentAngle(), 45.0f * std::sin(M_PI * 1.4), 1.0f);
  EXPECT_FALSE(pendulum.isSwingingForward()) << "at the far end it turns back";
}

// As written, the turntable turned its body and its object each step: twice the speed.
TEST_F(ObstacleTest, RotatingPlatformTurnsOncePerStep) {
  BeginRound();
  auto& table = Piece<RotatingPlatform>(Vec3(0, 1, 0), Vec3(8, 0.5f, 8));
  RunRound();
  Seconds(0.5);  // 100°/s
  EXPECT_NEAR(Degrees(table.transform().rotation(), engine::QuatIdentity()), 50.0f, 2.1f);
  EXPECT_NEAR(table.ThrowSpeed(), 100.0f / 15.0f, 1e-5f);
}

TEST_F(ObstacleTest, RotatingObstacleTurnsAboutTheFirstChosenAxisAndNotAtAllWithNone) {
  BeginRound();
  auto& both = Piece<RotatingObstacle>(Vec3(0, 1, 0));
  both.x = true;  // y comes first
  auto& none = Piece<RotatingObstacle>(Vec3(10, 1, 0));
  none.y = false;
  RunRound();
  Seconds(0.5);
  engine::Quat q = both.transform().rotation();
  EXPECT_NEAR(Degrees(q, engine::QuatIdentity()), 50.0f, 2.1f);
  EXPECT_GT(glm::dot(q * engine::kUp, engine::kUp), 0.999f) << "it turned about x";
  EXPECT_LT(Degrees(none.transform().rotation(), engine::QuatIdentity()), 1e-3f);
}

TEST_F(ObstacleTest, RotatingObstacleTurnsWithoutARoundWhenNoRoomIsJoined) {
  auto& spinner = Piece<RotatingObstacle>(Vec3(0, 1, 0));
  spinner.useRigidbody = false;
  Seconds(0.5);
  EXPECT_NEAR(Degrees(spinner.transform().rotation(), engine::QuatIdentity()), 50.0f, 2.1f);
}

TEST_F(ObstacleTest, ALongTurnStaysOnItsClockAfterManyWholeTurns) {
  BeginRound();
  auto& spinner = Piece<RotatingObstacle>(Vec3(0, 1, 0));
  spinner.rotationSpeed = 360.0f;
  RunRound();
  Seconds(100.25);
  // Every step turns 7.2°, and the angle read off the clock stays a whole number of steps.
  float angle = Degrees(spinner.transform().rotation(), engine::QuatIdentity());
  float steps = angle / 7.2f;
  EXPECT_NEAR(steps, std::round(steps), 1e-2f) << angle;
}

}  // namespace
}  // namespace game::testing
