#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace game {

class PlayerMovement;

// Drives a character that no person controls: the character's movement runs it at its target
// point; this decides when to jump, from three rays cast a few times a second. Only the owner's
// copy (the master client's) ever jumps, because only there is the character's grounded flag set.
// Its timers count fixed ticks, so a bot looks and jumps at the same ticks at any frame rate.
class BotController : public engine::Component {
 public:
  enum class BotDificulty : int { Hard = 0, Medium = 1, Easy = 2 };

  // What a difficulty changes: a factor on the character's maxSpeed, how fast it gets up after a
  // knock-down and how often it looks ahead.
  struct DifficultyTraits {
    float speedFactor;
    float getUpVelocity;
    float checkPeriod;
  };
  static DifficultyTraits TraitsOf(BotDificulty dificulty);

  // Makes the character a bot on this peer: flags its movement, gives it the driver (once) with
  // the character's own difficulty. A fresh bot starts at the course's first direction point; a
  // taken-over character keeps the target it last got, so it goes on from where its player left.
  static BotController& SetUpBot(PlayerMovement& movement, bool startAtFirstPoint);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void FixedUpdate() override;
  void DescribeFields(engine::Fields& f) override {
    f("forwardDistance", forwardDistance)("downwardDistance", downwardDistance)(
        "updateDelay", updateDelay)("dificulty", dificulty)("useDive", useDive);
  }

  // One pass of each timer; the timers call them every updateDelay seconds (in whole ticks).
  void RayCheck();
  void JumpDecision();

  float forwardDistance = 3.0f;
  float downwardDistance = 2.0f;
  float updateDelay = 0.1f;
  BotDificulty dificulty = BotDificulty::Hard;
  PlayerMovement* playerMovement = nullptr;
  bool grounded = false;
  bool frontGrounded = false;
  bool frontBlocked = false;
  bool canRun = true;
  bool useDive = false;
  bool jumping = false;
  // Stands at a gap that a moving piece closes (or rides one across it) instead of jumping,
  // until the ground is there or kMaxWaitSeconds have passed.
  bool waiting = false;
  static constexpr double kMaxWaitSeconds = 15.0;
  // A moving piece (a sweeper's arm, a pusher) comes at the bot's side or back, low down where
  // a jump clears it, and will meet it within kJumpLead seconds: judged from two looks in a row,
  // so how soon a bot notices, and whether in time, is its difficulty.
  bool sideThreat = false;
  static constexpr float kThreatLook = 8.0f;
  static constexpr float kThreatHeight = 0.3f;
  static constexpr float kJumpLead = 0.25f;
  static constexpr float kBodyRadius = 0.5f;

 private:
  static constexpr float kBlockedDistance = 3.0f;
  static constexpr double kDiveDelay = 0.2;

  void ApplyDifficulty();
  void StartTimers();
  bool Ray(engine::Vec3 origin, engine::Vec3 direction, float length) const;
  void StartJump();
  // A moving piece passes under the point the front ray looks at.
  bool GroundComing() const;
  // How far along the ray a body that moves is (kinematic: static ground has none, characters
  // are on their own layer); negative for none.
  float MovingHit(engine::Vec3 origin, engine::Vec3 direction, float length) const;
  bool ThreatComing();
  void SetWaiting(bool on);

  bool difficultyApplied_ = false;
  bool timersRunning_ = false;
  int64_t nextLookTick_ = 0;
  // The tick of the dive that follows a jump; -1: none pending.
  int64_t diveTick_ = -1;
  // The tick the current wait began; -1: not waiting.
  int64_t waitSince_ = -1;
  // What the side, other side and back rays saw at the last look (negative: nothing moving).
  float threatSeen_[3] = {-1.0f, -1.0f, -1.0f};
  int64_t threatTick_ = -1;
};

}  // namespace game
