#include "game/player/BotController.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "game/player/PlayerMovement.h"

namespace game {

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
  // Routines end with the component's disabling (a dive wait among them); a driver enabled again
  // resumes its checks.
  jumping = false;
  if (difficultyApplied_) StartTimers();
}

void BotController::Start() {
  ApplyDifficulty();
  StartTimers();
}

void BotController::ApplyDifficulty() {
  if (difficultyApplied_) return;
  difficultyApplied_ = true;
  DifficultyTraits traits = TraitsOf(dificulty);
  updateDelay = traits.checkPeriod;
  if (!playerMovement) return;
  playerMovement->maxSpeed *= traits.speedFactor;
  if (playerMovement->setGetUpVelocity) playerMovement->setGetUpVelocity(traits.getUpVelocity);
}

void BotController::StartTimers() {
  StopAllRoutines();
  StartRoutine(Repeat(&BotController::RayCheck));
  StartRoutine(Repeat(&BotController::JumpDecision));
}

engine::Routine BotController::Repeat(void (BotController::*pass)()) {
  for (;;) {
    (this->*pass)();
    co_await engine::Seconds{updateDelay};
  }
}

void BotController::Update() {
  canRun = playerMovement && playerMovement->enabled();
}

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
}

void BotController::JumpDecision() {
  if (!canRun || !enabled() || !playerMovement) return;
  if (frontGrounded && !frontBlocked) return;
  if (!playerMovement->grounded) return;
  if (!gameObject().activeInHierarchy() || jumping) return;
  StartRoutine(JumpSequence());
}

engine::Routine BotController::JumpSequence() {
  jumping = true;
  playerMovement->Jump();
  if (useDive) {
    co_await engine::Seconds{kDiveDelay};
    playerMovement->Dive();
  }
  jumping = false;
}

}  // namespace game
