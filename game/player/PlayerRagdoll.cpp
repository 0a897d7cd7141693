/*
 * Switches a character between its animated body and a limp one. A knock-down starts on the owner
 * and takes effect on each peer, the owner included, when the buffered call arrives in
 * PunActiveRagdoll. Getting up goes through PunStopRagdoll, the GetUp routine and Stand, while
 * StopRagdoll goes straight to Stand and sends nothing. Both directions work on the limb bodies,
 * colliders and rest pose that Awake collects, so Awake has to run first. A pending GetUp is
 * stopped before each new transition.
 */
#include "game/player/PlayerRagdoll.h"

#include <algorithm>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/FixedJoint.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

engine::GameObject& RootOf(engine::GameObject& object) {
  engine::GameObject* root = &object;
  while (root->parent()) root = root->parent();
  return *root;
}

}  // namespace

void PlayerRagdoll::Awake() {
  rb = GetComponent<engine::Rigidbody>();
  movement = GetComponent<PlayerMovement>();
  view = GetComponent<net::NetworkView>();
  mainCol = GetComponent<engine::Collider>();
  if (!bodyRoot) {
    if (auto* anim = gameObject().GetComponentInChildren<engine::Animator>(true)) {
      bodyRoot.Set(&anim->gameObject());
    }
  }
  if (engine::GameObject* root = bodyRoot.Get()) {
    rbParts = root->GetComponentsInChildren<engine::Rigidbody>(true);
    colParts = root->GetComponentsInChildren<engine::Collider>(true);
    if (!fixedJoint.Get()) {
      if (auto* joint = root->GetComponentInChildren<engine::FixedJoint>(true)) {
        fixedJoint.Set(&joint->gameObject());
      }
    }
    for (auto* part : rbParts) {
      engine::Transform& limb = part->transform();
      // Local values, taken before the first tumble, so DisableRagdoll can restore the limbs
      // wherever the character stands by then.
      restPose_.push_back({&limb, limb.localPosition(), limb.localRotation()});
    }
    ConnectLimbs(*root);
  }
  if (view) {
    view->RegisterRpc("PunActiveRagdoll", *this, &PlayerRagdoll::PunActiveRagdoll);
    view->RegisterRpc("PunStopRagdoll", *this, &PlayerRagdoll::PunStopRagdoll);
  }
  if (movement) {
    // The hooks are stored in the movement component, so they look this one up on each call; when
    // the lookup gives null, inRagdoll answers false and the get-up speed is dropped.
    engine::Ref<PlayerRagdoll> self = RefTo<PlayerRagdoll>();
    movement->inRagdoll = [self] {
      PlayerRagdoll* ragdoll = self.Get();
      return ragdoll && ragdoll->ragdoll;
    };
    // Bots get up at the speed of their difficulty.
    movement->setGetUpVelocity = [self](float velocity) {
      if (PlayerRagdoll* ragdoll = self.Get()) ragdoll->getUpVelocity = velocity;
    };
  }
}

// The skeleton's own joints hold each limb to the limb above it: the template leaves their
// connected body empty, so the skeleton reads the same wherever it is placed.
void PlayerRagdoll::ConnectLimbs(engine::GameObject& root) {
  for (auto* joint : root.GetComponentsInChildren<engine::Joint>(true)) {
    // fixedJoint is left out because EnableRagdoll and DisableRagdoll tie and free it.
    if (joint == fixedJoint.Get() || joint->connectedBody()) continue;
    engine::GameObject* above = joint->gameObject().parent();
    auto* body = above ? above->GetComponentInParent<engine::Rigidbody>() : nullptr;
    // A search that climbs as far as the main body leaves the joint open, since the link to that
    // body is fixedJoint's and exists only while limp.
    if (body && body != rb) joint->SetConnectedBody(body);
  }
}

void PlayerRagdoll::OnEnable() {
  // The set-up runs on the first enable only, so switching the component off and on during a
  // tumble does not snap the skeleton upright.
  if (prepared_) return;
  prepared_ = true;
  for (auto* part : rbParts) part->SetContinuousCollision(true);
  if (rb) massRbPart_ = rb->mass() / static_cast<float>(rbParts.size() + 1);
  DisableRagdoll();
}

engine::Animator* PlayerRagdoll::Anim() const {
  engine::GameObject* root = bodyRoot.Get();
  return root ? root->GetComponent<engine::Animator>() : nullptr;
}

float PlayerRagdoll::Speed() const {
  // Measured on the main body, not the limbs; without a body the result is 0, which GetUp takes as
  // settled.
  return rb ? glm::length(rb->velocity()) : 0.0f;
}

void PlayerRagdoll::DisableRagdoll() {
  if (mainCol) mainCol->SetEnabled(true);
  if (engine::FixedJoint* joint = fixedJoint.Get()) joint->SetConnectedBody(nullptr);
  // The limbs leave the simulation and lose their colliders before the rest pose is written, so
  // neither forces nor contacts push them while they are put back.
  for (auto* part : rbParts) {
    part->SetIsKinematic(true);
    part->SetMass(1.0f);
    part->SetUseGravity(false);
  }
  for (auto* collider : colParts) collider->SetEnabled(false);
  // The skeleton comes back together where the animation expects it: the clips move rotations
  // only, so the limbs' places are put back by hand.
  for (const auto& rest : restPose_) {
    rest.limb->SetLocalPosition(rest.position);
    rest.limb->SetLocalRotation(rest.rotation);
  }
  if (engine::Animator* anim = Anim()) anim->SetEnabled(true);
}

void PlayerRagdoll::EnableRagdoll() {
  if (engine::FixedJoint* joint = fixedJoint.Get()) joint->SetConnectedBody(rb);
  if (mainCol) mainCol->SetEnabled(false);
  if (engine::Animator* anim = Anim()) {
    anim->Rebind();
    // A running animator would keep writing limb rotations over the physics.
    anim->SetEnabled(false);
  }
  engine::Vec3 velocity = rb ? rb->velocity() : engine::Vec3(0.0f);
  for (auto* part : rbParts) {
    part->SetIsKinematic(false);
    // The limbs inherit the main body's velocity, so the character keeps travelling instead of
    // dropping on the spot; at (8, 0, 2) the spin becomes (4, 0, 1).
    part->SetVelocity(velocity);
    part->SetAngularVelocity(velocity * 0.5f);
    part->SetMass(1.0f);
    part->SetUseGravity(true);
  }
  for (auto* collider : colParts) collider->SetEnabled(true);
}

void PlayerRagdoll::ActiveRagdoll() {
  if (!enabled() || ragdoll || !view || !view->IsMine()) return;
  // Nothing changes locally yet: the flag and the limp body follow when the call arrives.
  view->RPCInSlot(kSlot, "PunActiveRagdoll", net::RpcMode::AllBuffered);
}

bool PlayerRagdoll::FromOwner(const char* call, const net::RPCInfo& info) const {
  if (!view || view->SentByOwner(info)) return true;
  app().log().Warning(std::string("ragdoll: ") + call + " for \"" + gameObject().name() +
                      "\" from actor " + std::to_string(info.sender) +
                      " ignored: it is not the character's owner");
  return false;
}

void PlayerRagdoll::PunActiveRagdoll(const net::RPCInfo& info) {
  if (!FromOwner("PunActiveRagdoll", info)) return;
  // A get-up still waiting from the last fall would stand the character up in the middle of this
  // one.
  StopRoutine(getUp_);
  EnableRagdoll();
  if (movement) movement->canMove = false;
  if (rb) rb->SetFreezeRotation(false);
  ragdoll = true;
}

void PlayerRagdoll::Update() {
  if (!ragdoll || !view || !view->IsMine() || Speed() >= getUpVelocity) return;
  // Cleared here at once, so the call goes out once before its own copy comes back.
  ragdoll = false;
  view->RPCInSlot(kSlot, "PunStopRagdoll", net::RpcMode::AllBuffered);
}

void PlayerRagdoll::PunStopRagdoll(const net::RPCInfo& info) {
  if (!FromOwner("PunStopRagdoll", info)) return;
  StopRoutine(getUp_);
  getUp_ = StartRoutine(GetUp());
}

// Each peer waits for its own copy of the body to slow, as the call can arrive while that copy
// still tumbles. A speed equal to getUpVelocity ends the wait, and the delay then runs without
// checking the speed again.
engine::Routine PlayerRagdoll::GetUp() {
  while (Speed() > getUpVelocity) co_await engine::NextFrame();
  co_await engine::Seconds{kGetUpDelaySeconds};
  Stand();
}

void PlayerRagdoll::Stand() {
  DisableRagdoll();
  // Comes after DisableRagdoll, which turns the animator back on, and before rotation is frozen
  // and control returns, while the main body still lies as it fell.
  CheckFallSide();
  ragdoll = false;
  if (rb) rb->SetFreezeRotation(true);
  if (movement) movement->canMove = true;
}

void PlayerRagdoll::StopRagdoll() {
  if (!enabled()) return;
  StopRoutine(getUp_);
  Stand();
}

void PlayerRagdoll::CheckFallSide() {
  if (!movement || !movement->enabled() || !rb || rb->isKinematic()) return;
  engine::Animator* anim = Anim();
  if (!anim) return;
  engine::Vec3 forward = transform().rotation() * engine::kForward;
  // A forward axis pointing upwards means the character lies on its back: a dot product of 0.9
  // picks GetUp_Back, and 0 or less picks GetUp_Front.
  anim->SetTrigger(glm::dot(forward, engine::kUp) > 0.0f ? "GetUp_Back" : "GetUp_Front");
}

void PlayerRagdoll::OnCollisionEnter(const engine::Collision& collision) {
  if (ragdoll || !enabled()) return;
  engine::GameObject& other = RootOf(collision.gameObject());
  if (&other == &gameObject() || !other.CompareTag("Player")) return;
  auto* hitter = other.GetComponent<PlayerRagdoll>();
  engine::Rigidbody* body = collision.rigidbody;
  if (!hitter || !hitter->ragdoll || !body) return;
  // Contacts arrive after the step solved them: the hitter's speed counts as it met this body.
  engine::Vec3 own = rb ? rb->velocity() : engine::Vec3(0.0f);
  // A hitter slowed to 7 by the contact, with a relative velocity of 12 and this body at rest,
  // counts as 12 and passes kKnockOnSpeed.
  float speed =
      std::max(glm::length(body->velocity()), glm::length(collision.relativeVelocity + own));
  if (speed <= kKnockOnSpeed) return;
  // A tumbling ragdoll knocks down the character it crashes into; that character's owner says so.
  ActiveRagdoll();
}

}  // namespace game
