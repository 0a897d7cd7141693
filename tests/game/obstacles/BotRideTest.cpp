#include <gtest/gtest.h>

#include "game/obstacles/MovingPlatform.h"
#include "game/obstacles/UpDownObstacle.h"
#include "game/player/BotController.h"
#include "tests/game/obstacles/ObstacleFixture.h"

namespace game::testing {
namespace {

using engine::Vec3;

// A start deck (z up to 10) and a far deck (from z 24) with a 14 m gap no bot can jump; the
// route's point lies on the far deck.
class BotRideTest : public ObstacleTest {
 protected:
  void SetUp() override {
    Scoped([&] {
      Deck(Vec3(0, -0.5f, 0), Vec3(12, 1, 20));
      Deck(Vec3(0, -0.5f, 32), Vec3(12, 1, 16));
      goal_ = &app().CreateObject("Goal");
      goal_->transform().SetPosition(Vec3(0, 1, 34));
    });
    BeginRound();
  }

  void Deck(Vec3 centre, Vec3 size) {
    engine::GameObject& o = app().CreateObject("Deck");
    o.transform().SetPosition(centre);
    o.AddComponent<engine::BoxCollider>().SetSize(size);
  }

  PlayerMovement& Bot() {
    PlayerMovement& bot = Character(Vec3(0, 1, 0));
    Scoped([&] {
      bot.targetDirection.Set(goal_);
      BotController::SetUpBot(bot, false);
    });
    return bot;
  }

  // Plays until the bot stands on the far deck or falls; how it ended.
  struct Run {
    bool arrived = false;
    bool fell = false;
    bool waited = false;
  };
  Run Play(PlayerMovement& bot, double seconds) {
    Run run;
    for (int tick = 0; tick < static_cast<int>(seconds * 50); ++tick) {
      Tick();
      Vec3 at = bot.transform().position();
      auto* driver = bot.GetComponent<BotController>();
      run.waited = run.waited || (driver && driver->waiting);
      if (at.y < -3.0f) {
        run.fell = true;
        return run;
      }
      if (at.z > 26.0f && at.y > 0.0f) {
        run.arrived = true;
        return run;
      }
    }
    return run;
  }

  engine::GameObject* goal_ = nullptr;
};

TEST_F(BotRideTest, ABotJumpsAGapNoPieceClosesAndFalls) {
  PlayerMovement& bot = Bot();
  RunRound();
  Run run = Play(bot, 20);
  EXPECT_TRUE(run.fell);
  EXPECT_FALSE(run.waited);
}

// It waits at the edge for the shuttle, steps on, rides it across (waiting again at its far
// edge) and runs on when the far deck is under its look ahead.
TEST_F(BotRideTest, ABotWaitsForAShuttleRidesItAcrossAndRunsOn) {
  auto& shuttle = Piece<MovingPlatform>(Vec3(0, -0.25f, 21), Vec3(6, 0.5f, 6));
  shuttle.targetPoints = {Vec3(0, -0.25f, 13), Vec3(0, -0.25f, 21)};
  shuttle.delayAfterReach = 1.0f;
  PlayerMovement& bot = Bot();
  RunRound();
  Run run = Play(bot, 40);
  EXPECT_TRUE(run.waited);
  EXPECT_FALSE(run.fell);
  EXPECT_TRUE(run.arrived) << "the bot stood at " << bot.transform().position().z;
}

}  // namespace
}  // namespace game::testing
