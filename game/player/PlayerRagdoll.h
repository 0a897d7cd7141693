#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"

namespace engine {
class Animator;
class Collider;
class FixedJoint;
class GameObject;
class Rigidbody;
class Transform;
}  // namespace engine
namespace net {
class NetworkView;
struct RPCInfo;
}  // namespace net

namespace game {

class PlayerMovement;

// A character that is hit hard goes limp: the animated skeleton under `bodyRoot` becomes a
// physics ragdoll tied to the main body by `fixedJoint`, tumbles until the main body slows below
// `getUpVelocity`, then gets up with the clip for the side it lies on. The owner decides both
// steps and tells every peer with buffered calls in one slot of the room, so a peer that joins
// later is shown the latest state only.
class PlayerRagdoll : public engine::Component {
 public:
  // The room keeps one knock-down state per character under this slot.
  static constexpr const char* kSlot = "ragdoll";

  void Awake() override;
  void OnEnable() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void DescribeFields(engine::Fields& f) override {
    f("getUpVelocity", getUpVelocity)("bodyRoot", bodyRoot)("fixedJoint", fixedJoint);
  }

  // On the owner, and only while standing: every peer goes limp.
  void ActiveRagdoll();
  // This peer only: straight to standing, before the character is moved somewhere else.
  void StopRagdoll();
  // The limp body on or off, without changing `ragdoll` or `canMove`.
  void EnableRagdoll();
  void DisableRagdoll();
  // Sets the get-up trigger for the side the character lies on.
  void CheckFallSide();

  // RPC receivers, accepted only from the character's owner.
  void PunActiveRagdoll(const net::RPCInfo& info);
  void PunStopRagdoll(const net::RPCInfo& info);

  engine::Rigidbody* rb = nullptr;
  PlayerMovement* movement = nullptr;
  bool ragdoll = false;
  engine::ObjectRef bodyRoot;
  float getUpVelocity = 1.5f;
  engine::Collider* mainCol = nullptr;
  net::NetworkView* view = nullptr;
  std::vector<engine::Rigidbody*> rbParts;
  std::vector<engine::Collider*> colParts;
  engine::ComponentRef<engine::FixedJoint> fixedJoint;

  // A body hitting another character faster than this knocks it down when the hitter is limp.
  static constexpr float kKnockOnSpeed = 10.0f;
  static constexpr double kGetUpDelaySeconds = 0.15;

 private:
  struct RestPose {
    engine::Transform* limb;
    engine::Vec3 position;
    engine::Quat rotation;
  };

  void ConnectLimbs(engine::GameObject& root);
  engine::Animator* Anim() const;
  float Speed() const;
  bool FromOwner(const char* call, const net::RPCInfo& info) const;
  void Stand();
  engine::Routine GetUp();

  std::vector<RestPose> restPose_;
  float massRbPart_ = 0.0f;
  bool prepared_ = false;
  engine::RoutineHandle getUp_;
};

}  // namespace game
