#include <algorithm>
#include <cmath>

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

  PlayerMovement& Bot(BotController::BotDificulty dificulty = BotController::BotDificulty::Hard) {
    PlayerMovement& bot = Character(Vec3(0, 1, 0));
    bot.botDificulty = dificulty;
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

// A low bar sweeps across the start deck towards the bot's side: a hard bot sees it coming and
// jumps it; a static bar beside its way is no reason to hop.
struct SweepRun {
  bool jumpedEarly = false;
  float highest = 0.0f;
  float widest = 0.0f;
};

class BotSweepTest : public BotRideTest {
 protected:
  SweepRun Sweep(BotController::BotDificulty dificulty);
};

TEST_F(BotSweepTest, AHardBotJumpsAMovingBarComingFromItsSideButNotAStillOne) {
  SweepRun run = Sweep(BotController::BotDificulty::Hard);
  EXPECT_FALSE(run.jumpedEarly) << "hopped at the still rail";
  EXPECT_GT(run.highest, 1.5f) << "never jumped";
  EXPECT_LT(run.widest, 1.0f) << "the bar swept it aside";
}

SweepRun BotSweepTest::Sweep(BotController::BotDificulty dificulty) {
  // The start deck runs on to the far deck for this one.
  Scoped([&] { Deck(Vec3(0, -0.5f, 17), Vec3(12, 1, 16)); });
  auto& bar = Piece<MovingPlatform>(Vec3(16, 0.3f, 20), Vec3(1, 0.6f, 60));
  bar.targetPoints = {Vec3(-16, 0.3f, 20)};
  bar.moveSpeed = 8.0f;
  Scoped([&] {
    engine::GameObject& still = app().CreateObject("Rail");
    still.transform().SetPosition(Vec3(-2.5f, 0.3f, 0));
    still.AddComponent<engine::BoxCollider>().SetSize(Vec3(0.5f, 0.6f, 20));
  });
  PlayerMovement& bot = Bot(dificulty);
  RunRound();
  SweepRun run;
  // Until the bar has passed the bot's line.
  for (int tick = 0; tick < 3 * 50 && bar.transform().position().x > -3.0f; ++tick) {
    Tick();
    Vec3 at = bot.transform().position();
    run.highest = std::max(run.highest, at.y);
    run.widest = std::max(run.widest, std::abs(at.x));
    // Before the bar comes near (1.2 s at 8 m/s leaves it 6 m off), the rail alone is there.
    if (tick < 60 && at.y > 1.5f) run.jumpedEarly = true;
  }
  return run;
}

}  // namespace
}  // namespace game::testing
