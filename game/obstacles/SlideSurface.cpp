/*
 * Makes a character limp on collision or trigger entry and can push its ragdoll along the
 * surface's forward. Both callbacks end in KnockDown, which acts on the touched object's root.
 */
#include "game/obstacles/SlideSurface.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/Rigidbody.h"
#include "game/obstacles/RiderRules.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerRagdoll.h"

namespace game {

void SlideSurface::OnCollisionEnter(const engine::Collision& collision) {
  KnockDown(collision.gameObject());
}

void SlideSurface::OnTriggerEnter(engine::Collider& other) {
  KnockDown(other.gameObject());
}

void SlideSurface::KnockDown(engine::GameObject& touched) {
  engine::GameObject& root = RiderRoot(touched);
  if (!HasNetworkObject(root) || !OwnedHere(root)) return;
  auto* ragdoll = root.GetComponent<PlayerRagdoll>();
  if (!ragdoll) return;
  // A character already limp skips the switch but still gets the push below, so a further entry
  // pushes it again.
  if (!ragdoll->ragdoll) {
    if (InRoom(app())) {
      ragdoll->ActiveRagdoll();
    } else {
      ragdoll->EnableRagdoll();
    }
  }
  if (!useForce) return;
  engine::FixedJoint* joint = ragdoll->fixedJoint.Get();
  // The push goes to the body on the fixed joint's own object, not to the character's root.
  // Without a joint or body there, the character just goes limp.
  auto* limb = joint ? joint->GetComponent<engine::Rigidbody>() : nullptr;
  if (!limb) return;
  limb->AddForce(transform().forward() * force * static_cast<float>(engine::Time::kFixedDeltaTime),
                 engine::ForceMode::VelocityChange);
}

}  // namespace game
