/*
 * Turns a few rays a second into jumps for a character without a person at the controls.
 * FixedUpdate is the clock: at each due tick RayCheck writes what it saw into the flags, and
 * JumpDecision acts on them at once, so the order of the two matters. The outcome is a jump, a
 * wait that holds the movement through its waitForGround, or nothing. Start applies the difficulty
 * before the first look is scheduled, and disabling drops the wait and any pending dive.
 */
#include "game/player/BotController.h"

#include <algorithm>
#include <utility>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/MovingGround.h"
#include "game/player/PlayerMovement.h"

namespace game {

// Hard shares the final return with any value outside the enum, so an unknown difficulty plays at
// full speed.
BotController::DifficultyTraits BotController::TraitsOf(BotDificulty dificulty) {
  switch (dificulty) {
    case BotDificulty::Medium:
      return {0.85f, 3.0f, 0.3f};
    case BotDificulty::Easy:
      return {0.7f, 1.5f, 0.5f};
    case BotDificulty::Hard:
      break;
  }
  return {1.0f, 4.0f, 0.1f};
}

BotController& BotController::SetUpBot(PlayerMovement& movement, bool startAtFirstPoint) {
  movement.isBot = true;
  if (startAtFirstPoint || !movement.targetDirection) {
    movement.targetDirection.Set(movement.app().FindWithTag("BotDirPoint"));
  }
  auto* driver = movement.GetComponent<BotController>();
  if (!driver) driver = &movement.gameObject().AddComponent<BotController>();
  // Copied before the driver's Start, which applies it.
  driver->dificulty = movement.botDificulty;
  return *driver;
}

void BotController::Awake() {
  playerMovement = GetComponent<PlayerMovement>();
}

void BotController::OnEnable() {
  // The timers stop with the component's disabling (a pending dive among them); a driver enabled
  // again resumes its checks.
  jumping = false;
  diveTick_ = -1;
  if (difficultyApplied_) StartTimers();
}

void BotController::OnDisable() {
  // Releases waitForGround too; otherwise the movement would stay held with no driver left to free
  // it.
  SetWaiting(false);
  timersRunning_ = false;
  diveTick_ = -1;
}

void BotController::Start() {
  ApplyDifficulty();
  StartTimers();
}

void BotController::ApplyDifficulty() {
  // The speed factor multiplies maxSpeed in place, so a second pass would compound it: Medium
  // would fall to 0.85 * 0.85 = 0.7225 of the original.
  if (difficultyApplied_) return;
  difficultyApplied_ = true;
  DifficultyTraits traits = TraitsOf(dificulty);
  updateDelay = traits.checkPeriod;
  if (!playerMovement) return;
  playerMovement->maxSpeed *= traits.speedFactor;
  if (playerMovement->setGetUpVelocity) playerMovement->setGetUpVelocity(traits.getUpVelocity);
}

// The first look comes at the coming tick, the next ones every updateDelay.
void BotController::StartTimers() {
  timersRunning_ = true;
  nextLookTick_ = app().time().tick();
}

void BotController::FixedUpdate() {
  canRun = playerMovement && playerMovement->enabled();
  if (!timersRunning_) return;
  int64_t tick = app().time().tick();
  // Handled before the look, so clearing `jumping` here lets a look due at this same tick start
  // the next jump.
  if (diveTick_ >= 0 && tick >= diveTick_) {
    diveTick_ = -1;
    jumping = false;
    if (playerMovement) playerMovement->Dive();
  }
  if (tick < nextLookTick_) return;
  // At least one tick ahead, even when updateDelay rounds down to zero ticks.
  nextLookTick_ = tick + std::max<int64_t>(1, engine::Time::SecondsToTicks(updateDelay));
  RayCheck();
  JumpDecision();
}

// Dereferences playerMovement for the ground layers, so callers check it first.
bool BotController::Ray(engine::Vec3 origin, engine::Vec3 direction, float length) const {
  auto* physics = app().Service<engine::Physics>();
  return physics && physics->Raycast(origin, direction, nullptr, length,
                                     playerMovement->whatIsGround, engine::QueryTriggers::Ignore);
}

void BotController::RayCheck() {
  if (!canRun || !enabled() || !playerMovement) return;
  const engine::Transform& t = transform();
  engine::Vec3 down = -t.up();
  grounded = Ray(t.position(), down, downwardDistance);
  frontGrounded = Ray(t.position() + t.forward() * forwardDistance, down, downwardDistance);
  frontBlocked = Ray(t.position(), t.forward(), kBlockedDistance);
  sideThreat = ThreatComing();
}

bool BotController::ThreatComing() {
  const engine::Transform& t = transform();
  // Starts kThreatHeight above the capsule's bottom, taking the position as its centre: a capsule
  // 2.0 high gives 0.7 below it.
  engine::Vec3 low =
      t.position() - t.up() * (playerMovement->capsuleHeight() * 0.5f - kThreatHeight);
  const engine::Vec3 directions[3] = {t.right(), -t.right(), -t.forward()};
  int64_t tick = app().time().tick();
  double since = threatTick_ < 0
                     ? 0.0
                     : static_cast<double>(tick - threatTick_) * engine::Time::kFixedDeltaTime;
  threatTick_ = tick;
  bool coming = false;
  for (int i = 0; i < 3; ++i) {
    float seen = MovingHit(low, directions[i], kThreatLook);
    // Each slot is refreshed at every look, even once a threat is found, because the next look
    // measures its speed against this one.
    float before = std::exchange(threatSeen_[i], seen);
    if (seen < 0.0f || before < 0.0f || since <= 0.0) continue;
    // Closing speed, the bot's own motion included. With looks 0.1 s apart, 3.0 then 2.5 gives 5
    // per second and (2.5 - 0.5) / 5 = 0.4 s, too early to jump; at 1.5 after 2.0 it is 0.2 s,
    // within kJumpLead.
    double speed = static_cast<double>(before - seen) / since;
    if (speed <= 0.5) continue;
    // The character's own half width is already inside the distance to its surface.
    double meets = static_cast<double>(std::max(0.0f, seen - kBodyRadius)) / speed;
    coming = coming || meets <= kJumpLead;
  }
  return coming;
}

float BotController::MovingHit(engine::Vec3 origin, engine::Vec3 direction, float length) const {
  auto* physics = app().Service<engine::Physics>();
  engine::RaycastHit hit;
  if (!physics || !physics->Raycast(origin, direction, &hit, length, playerMovement->whatIsGround,
                                    engine::QueryTriggers::Ignore)) {
    return -1.0f;
  }
  engine::Rigidbody* body = hit.rigidbody();
  return body && body->isKinematic() ? hit.distance : -1.0f;
}

void BotController::JumpDecision() {
  if (!canRun || !enabled() || !playerMovement) return;
  // Comes before the gap checks, so a sweeper ends a wait and makes the bot jump even with clear
  // ground ahead.
  if (sideThreat && playerMovement->grounded && gameObject().activeInHierarchy() && !jumping) {
    SetWaiting(false);
    StartJump();
    return;
  }
  if (frontGrounded && !frontBlocked) {
    SetWaiting(false);
    return;
  }
  // In the air nothing is decided, and a wait already begun keeps its start tick.
  if (!playerMovement->grounded) return;
  if (!gameObject().activeInHierarchy() || jumping) return;
  // Only an open gap is worth waiting at; a blocked front goes straight to the jump.
  if (!frontGrounded && !frontBlocked && GroundComing()) {
    int64_t limit = engine::Time::SecondsToTicks(kMaxWaitSeconds);
    if (waitSince_ < 0 || app().time().tick() - waitSince_ < limit) {
      SetWaiting(true);
      return;
    }
  }
  // Reached for a blocked front, a gap no piece will close, or a wait past its limit. Clearing the
  // wait lets the movement go and makes a later wait count from zero.
  SetWaiting(false);
  StartJump();
}

bool BotController::GroundComing() const {
  const MovingGround* ground = MovingGround::Find(app());
  if (!ground || ground->size() == 0) return false;
  const engine::Transform& t = transform();
  // The same line the front ray looks along, from the bot's centre height down.
  return ground->Covered(t.position() + t.forward() * forwardDistance, 0.5f, downwardDistance);
}

void BotController::SetWaiting(bool on) {
  // Repeated calls keep the first tick, so the limit covers the whole wait and not just the time
  // since the last look.
  if (on && waitSince_ < 0) waitSince_ = app().time().tick();
  if (!on) waitSince_ = -1;
  waiting = on;
  if (playerMovement) playerMovement->waitForGround = on;
}

void BotController::StartJump() {
  playerMovement->Jump();
  // Without the dive `jumping` stays false, and only the movement's grounded flag holds back
  // another jump.
  if (!useDive) return;
  jumping = true;
  diveTick_ = app().time().tick() + engine::Time::SecondsToTicks(kDiveDelay);
}

}  // namespace game
