#include <optional>
#include <string>

#include "PlayerFixture.h"
#include "game/player/BotController.h"

namespace game::testing {
namespace {

using engine::Vec3;
using Dificulty = BotController::BotDificulty;

class BotTest : public PlayerTest {
 protected:
  // A static box given by its centre and full size.
  engine::GameObject& Box(Vec3 centre, Vec3 size) {
    engine::GameObject* made = nullptr;
    Scoped([&] {
      made = &app().CreateObject("Box");
      made->transform().SetPosition(centre);
      made->AddComponent<engine::BoxCollider>().SetSize(size);
    });
    return *made;
  }

  // A bot standing on the floor at the origin, heading for `target` (none: it stays put).
  BotController& Bot(Dificulty dificulty, std::optional<Vec3> target) {
    PlayerMovement& movement = Character(Vec3(0, 1.0f, 0));
    BotController* driver = nullptr;
    Scoped([&] {
      movement.botDificulty = dificulty;
      movement.setGetUpVelocity = [this](float v) { getUpVelocity_ = v; };
      driver = &BotController::SetUpBot(movement, true);
      if (target) {
        engine::GameObject& point = app().CreateObject("Target");
        point.transform().SetPosition(*target);
        movement.targetDirection.Set(&point);
      }
    });
    return *driver;
  }

  float getUpVelocity_ = 0.0f;
};

struct DifficultyCase {
  const char* name;
  Dificulty dificulty;
  float speedFactor;
  float getUpVelocity;
  float period;
};

class BotDifficultyTest : public BotTest, public ::testing::WithParamInterface<DifficultyCase> {};

TEST_P(BotDifficultyTest, SetsTopSpeedGetUpSpeedAndCheckPeriod) {
  const DifficultyCase& c = GetParam();
  Ground();
  BotController& bot = Bot(c.dificulty, Vec3(0, 0, 400));
  const float templateSpeed = 20.0f;
  Tick();
  EXPECT_EQ(bot.dificulty, c.dificulty);
  EXPECT_FLOAT_EQ(bot.updateDelay, c.period);
  EXPECT_FLOAT_EQ(bot.playerMovement->maxSpeed, templateSpeed * c.speedFactor);
  EXPECT_FLOAT_EQ(getUpVelocity_, c.getUpVelocity);
  Seconds(3.0);
  // The clamp comes before the step's drive, which adds up to 0.6 m/s on top.
  float speed = Horizontal(bot.playerMovement->body()->velocity());
  EXPECT_GE(speed, templateSpeed * c.speedFactor - 0.1f);
  EXPECT_LE(speed, templateSpeed * c.speedFactor + 0.6f);
}

TEST_P(BotDifficultyTest, LooksAheadOncePerPeriod) {
  const DifficultyCase& c = GetParam();
  engine::GameObject& floor = Ground();
  BotController& bot = Bot(c.dificulty, std::nullopt);
  bot.playerMovement->body()->SetIsKinematic(true);
  Tick();
  // The floor comes and goes every frame; the driver's view of it changes only when it looks.
  // Every period is an odd number of frames, so each look sees the opposite of the last one.
  int changes = 0;
  bool last = bot.grounded;
  const int frames = 500;  // 10 s
  for (int i = 0; i < frames; ++i) {
    Scoped([&] { floor.SetActive(i % 2 == 1); });
    Tick();
    if (bot.grounded != last) ++changes;
    last = bot.grounded;
  }
  float looks = 10.0f / c.period;
  EXPECT_NEAR(changes, looks, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, BotDifficultyTest,
    ::testing::Values(DifficultyCase{"Hard", Dificulty::Hard, 1.0f, 4.0f, 0.1f},
                      DifficultyCase{"Medium", Dificulty::Medium, 0.85f, 3.0f, 0.3f},
                      DifficultyCase{"Easy", Dificulty::Easy, 0.7f, 1.5f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

struct AheadCase {
  const char* name;
  bool gap;        // the floor ends at z = 20
  bool wall;       // a wall 3 high stands at z = 20
  float jumpFrom;  // the first jump happens with the bot between these z (none: no jump)
  float jumpBefore;
};

class BotAheadTest : public BotTest, public ::testing::WithParamInterface<AheadCase> {};

// Hard bots run at 20 m/s and look every 0.1 s, so they cover 2 m between looks.
TEST_P(BotAheadTest, JumpsAtAGapOrAWallAndNotOnOpenGround) {
  const AheadCase& c = GetParam();
  Box(Vec3(0, -0.5f, c.gap ? -30.0f : 50.0f), Vec3(40, 1, c.gap ? 100.0f : 200.0f));
  if (c.wall) Box(Vec3(0, 1.5f, 20.5f), Vec3(40, 3, 1));
  BotController& bot = Bot(Dificulty::Hard, Vec3(0, 0, 400));
  PlayerMovement& movement = *bot.playerMovement;
  std::optional<float> jumpedAt;
  for (int i = 0; i < 100 && !jumpedAt; ++i) {
    Tick();
    if (movement.lastJumpTime() > 0.0f) jumpedAt = movement.transform().position().z;
  }
  if (c.jumpFrom == c.jumpBefore) {
    EXPECT_FALSE(jumpedAt) << "jumped at z = " << *jumpedAt;
    EXPECT_GT(movement.transform().position().z, 30.0f) << "ran on";
    return;
  }
  ASSERT_TRUE(jumpedAt);
  EXPECT_GE(*jumpedAt, c.jumpFrom);
  EXPECT_LE(*jumpedAt, c.jumpBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Courses, BotAheadTest,
    ::testing::Values(AheadCase{"OpenGround", false, false, 0.0f, 0.0f},
                      // The ground-ahead ray starts 3 m ahead: it misses from z = 17 on.
                      AheadCase{"Gap", true, false, 17.0f - 2.5f, 20.0f},
                      // The wall's face is at z = 20; the capsule (radius 0.5) stops at 19.5.
                      AheadCase{"Wall", false, true, 17.0f - 2.5f, 19.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BotTest, AJumpWaitsForGroundAndForTheLastJumpToEnd) {
  Ground();
  Box(Vec3(0, 1.5f, 2.0f), Vec3(40, 3, 1));  // a wall right ahead: every look says jump
  BotController& bot = Bot(Dificulty::Hard, std::nullopt);
  bot.useDive = true;
  Tick();
  ASSERT_TRUE(bot.frontBlocked);
  bot.playerMovement->grounded = true;
  Scoped([&] { bot.JumpDecision(); });
  EXPECT_TRUE(bot.jumping) << "waits 0.2 s to dive";
  float first = bot.playerMovement->lastJumpTime();
  Scoped([&] { bot.JumpDecision(); });
  EXPECT_EQ(bot.playerMovement->lastJumpTime(), first) << "no second sequence while jumping";

  // Off the ground (as on every peer that does not own the bot) the looks go on, the way stays
  // blocked, and no new jump starts.
  bot.playerMovement->grounded = false;
  Seconds(1.0);
  EXPECT_TRUE(bot.frontBlocked);
  EXPECT_FALSE(bot.jumping);
  EXPECT_EQ(bot.playerMovement->lastJumpTime(), first);
}

}  // namespace
}  // namespace game::testing
