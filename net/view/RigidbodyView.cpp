#include "net/view/RigidbodyView.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Rigidbody.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace net {

namespace {
void WriteVec(ByteWriter& out, engine::Vec3 v) {
  out.F32(v.x);
  out.F32(v.y);
  out.F32(v.z);
}

engine::Vec3 ReadVec(ByteReader& in) {
  float x = in.F32();
  float y = in.F32();
  float z = in.F32();
  return engine::Vec3(x, y, z);
}
}  // namespace

void RigidbodyView::Awake() {
  view_ = GetComponent<NetworkView>();
  body_ = GetComponent<engine::Rigidbody>();
}

int64_t RigidbodyView::ServerNow() const {
  auto* service = app().Service<NetworkService>();
  return service ? service->client().ServerTimeMicros() : app().time().timeMicros();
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
  engine::Quat q = transform().rotation();
  out.F32(q.x);
  out.F32(q.y);
  out.F32(q.z);
  out.F32(q.w);
  WriteVec(out, velocity);
  WriteVec(out, angular);
}

bool RigidbodyView::OnDeserialize(ByteReader& in, int64_t /*serverMicros*/) {
  Sample s;
  s.serverMicros = in.VarS();
  s.position = ReadVec(in);
  float x = in.F32();
  float y = in.F32();
  float z = in.F32();
  float w = in.F32();
  s.rotation = engine::Quat(w, x, y, z);
  s.velocity = ReadVec(in);
  s.angularVelocity = ReadVec(in);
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
  float lag = std::clamp(static_cast<float>(ServerNow() - s.serverMicros) / 1e6f, 0.0f, 1.0f);
  engine::Vec3 target = s.position + s.velocity * lag;
  engine::Vec3 here = transform().position();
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
