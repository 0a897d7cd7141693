#include "game/obstacles/RoundMover.h"

#include "engine/core/App.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/obstacles/RiderRules.h"
#include "game/round/Round.h"

namespace game {

void RoundMover::Awake() {
  body_ = GetComponent<engine::Rigidbody>();
  if (body_ && !body_->isKinematic()) body_->SetIsKinematic(true);
  placedPosition_ = transform().position();
  placedRotation_ = transform().rotation();
  awakeTick_ = app().time().tick();
}

int64_t RoundMover::ClockTicks() const {
  int64_t now = app().time().tick();
  if (RunsOffline() && !InRoom(app())) return now - awakeTick_;
  return Round::Of(app()).ClockTicks(now);
}

bool RoundMover::Moving() const {
  if (RunsOffline() && !InRoom(app())) return true;
  return Round::Of(app()).clockRunning();
}

double RoundMover::ClockSeconds() const {
  return static_cast<double>(ClockTicks()) * engine::Time::kFixedDeltaTime;
}

void RoundMover::FixedUpdate() {
  if (!Moving()) return;
  // The pose at the end of this step, so the body moves during it.
  Step(static_cast<double>(ClockTicks() + 1) * engine::Time::kFixedDeltaTime);
}

void RoundMover::MoveTo(engine::Vec3 position) {
  if (body_ && body_->inWorld()) {
    body_->MovePosition(position);
  } else {
    transform().SetPosition(position);
  }
}

void RoundMover::TurnTo(engine::Quat rotation) {
  if (body_ && body_->inWorld()) {
    body_->MoveRotation(rotation);
  } else {
    transform().SetRotation(rotation);
  }
}

}  // namespace game
