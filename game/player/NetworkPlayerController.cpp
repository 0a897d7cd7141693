/*
 * Streams the owner's position and glides the other peers' copies towards it. OnDeserialize stores
 * the newest position, and Update moves the copy a fraction of the way each frame.
 */
#include "game/player/NetworkPlayerController.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "net/protocol/ByteReader.h"
#include "net/protocol/ByteWriter.h"
#include "net/view/NetworkService.h"
#include "net/view/NetworkView.h"

namespace game {

void NetworkPlayerController::Awake() {
  view = GetComponent<net::NetworkView>();
  targetPosition = transform().position();
  networkPosition = targetPosition;
}

void NetworkPlayerController::Update() {
  if (!view || view->IsMine() || !received_) return;
  // At a frame of 0.02 s and a factor of 10 the copy covers 0.2 of the gap; the clamp stops a long
  // frame from overshooting.
  float t = std::clamp(app().time().deltaTime() * interpolationFactor, 0.0f, 1.0f);
  targetPosition += (networkPosition - targetPosition) * t;
  transform().SetPosition(targetPosition);
}

void NetworkPlayerController::OnSerialize(net::ByteWriter& out) {
  engine::Vec3 p = transform().position();
  out.F32(p.x);
  out.F32(p.y);
  out.F32(p.z);
  auto* network = app().Service<net::NetworkService>();
  out.F64(network ? network->client().ServerTimeSeconds() : app().time().time());
}

bool NetworkPlayerController::OnDeserialize(net::ByteReader& in, int64_t) {
  engine::Vec3 p;
  p.x = in.F32();
  p.y = in.F32();
  p.z = in.F32();
  // The reads must follow the order and widths that OnSerialize writes.
  double time = in.F64();
  if (!in.Ok() || !engine::IsFinite(p)) return false;
  // The copy may have moved since Awake, so the first glide starts from where it stands now.
  if (!received_) targetPosition = transform().position();
  networkPosition = p;
  networkTime = time;
  received_ = true;
  return true;
}

}  // namespace game
