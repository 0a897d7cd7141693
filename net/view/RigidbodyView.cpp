/*
 * Sends a body's pose and velocities with a clock stamp, and on the other peers steers the local
 * body by the newest sample. OnDeserialize validates and stores; nothing moves until FixedUpdate,
 * which reuses that sample on each step until a newer one replaces it.
 */
#include "net/view/RigidbodyView.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"
#include "net/view/StreamMath.h"

namespace net {

void RigidbodyView::Awake() {
  view_ = GetComponent<NetworkView>();
  body_ = GetComponent<engine::Rigidbody>();
}

int64_t RigidbodyView::ServerNow() const {
  return StreamClock(app());
}

void RigidbodyView::OnSerialize(ByteWriter& out) {
  out.VarS(ServerNow());
  engine::Vec3 velocity(0.0f);
  engine::Vec3 angular(0.0f);
  if (body_) {
    velocity = body_->velocity();
    angular = body_->angularVelocity();
  }
  WriteVec(out, transform().position());
  WriteQuat(out, transform().rotation());
  WriteVec(out, velocity);
  WriteVec(out, angular);
}

bool RigidbodyView::OnDeserialize(ByteReader& in, int64_t /*serverMicros*/) {
  Sample s;
  s.serverMicros = in.VarS();
  s.position = ReadVec(in);
  s.rotation = ReadQuat(in);
  s.velocity = ReadVec(in);
  s.angularVelocity = ReadVec(in);
  // Checked before latest_ is touched, so a bad packet leaves the last good sample in use. The
  // length test keeps normalize from dividing by almost zero.
  if (!in.Ok() || !engine::IsFinite(s.position) || !engine::IsFinite(s.rotation) ||
      !engine::IsFinite(s.velocity) || !engine::IsFinite(s.angularVelocity) ||
      glm::length(s.rotation) < 1e-6f) {
    return false;
  }
  if (latest_ && s.serverMicros < latest_->serverMicros) return true;  // older than what we have
  s.rotation = glm::normalize(s.rotation);
  latest_ = s;
  fresh_ = true;
  return true;
}

void RigidbodyView::FixedUpdate() {
  if (!view_ || view_->IsMine() || !latest_) return;
  if (!body_) body_ = GetComponent<engine::Rigidbody>();
  const Sample& s = *latest_;
  // A stamp 200,000 microseconds old gives 0.2, so a body moving at 5 units a second is aimed 1
  // unit ahead. Without the upper bound the target would run on forever once samples stop.
  float lag = std::clamp(static_cast<float>(ServerNow() - s.serverMicros) / 1e6f, 0.0f, 1.0f);
  engine::Vec3 target = s.position + s.velocity * lag;
  engine::Vec3 here = transform().position();
  // Set once per sample, so that between samples the local simulation can change the velocities.
  if (fresh_) {
    if (body_ && syncVelocity) body_->SetVelocity(s.velocity);
    if (body_ && syncAngularVelocity) body_->SetAngularVelocity(s.angularVelocity);
    fresh_ = false;
  }
  if (glm::length(target - here) > teleportDistance || !body_) {
    transform().SetPositionAndRotation(target, s.rotation);
    return;
  }
  engine::Vec3 next = glm::mix(here, target, correction);
  engine::Quat turn = glm::slerp(transform().rotation(), s.rotation, correction);
  if (body_->isKinematic()) {
    body_->MovePosition(next);
    body_->MoveRotation(turn);
  } else {
    body_->SetPosition(next);
    body_->SetRotation(turn);
  }
}

}  // namespace net
