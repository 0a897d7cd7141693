/*
 * Stores what a joint connects and where, and passes changes on by two routes. Changed reports to
 * the world that the joint's setup differs, while Reconfigure reruns the concrete kind's Configure
 * on the constraint already in place. The connected side is known either as an object or, after
 * SetConnectedBody, as a direct reference to the body.
 */
#include "engine/physics/Joint.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/physics/JointInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldInternal.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

Joint::Joint() = default;

Joint::~Joint() {
  if (world_) PhysicsWorldInternal::Of(*world_).RemoveJoint(*this);
}

void Joint::DescribeFields(Fields& f) {
  f("connectedBody", connectedObject_)("anchor", anchor_)("connectedAnchor", connectedAnchor_)(
      "autoConfigureConnectedAnchor", autoConfigure_)("axis", axis_)("enableCollision",
                                                                     enableCollision_);
}

void Joint::OnEnable() {
  // DescribeFields exposes these fields without the setters' checks. One bad value resets all
  // three, since they describe a single frame together.
  if (!IsFinite(anchor_) || !IsFinite(connectedAnchor_) || !IsFinite(axis_)) {
    app().log().Error("physics: joint on \"" + gameObject().Path() +
                      "\" refused: anchors and axis must be finite");
    anchor_ = Vec3(0.0f);
    connectedAnchor_ = Vec3(0.0f);
    axis_ = Vec3(1, 0, 0);
  }
  if (PhysicsWorld* world = PhysicsWorld::Of(gameObject()))
    PhysicsWorldInternal::Of(*world).AddJoint(*this);
}

void Joint::OnDisable() {
  if (world_) PhysicsWorldInternal::Of(*world_).RemoveJoint(*this);
}

Rigidbody* Joint::body() const {
  return destroying() ? nullptr : GetComponent<Rigidbody>();
}

Rigidbody* Joint::connectedBody() const {
  // Once resolved, connected_ alone decides, and an empty reference means the world. Before that,
  // the body is looked up on the connected object at every call.
  if (connectedResolved_) {
    Component* c = connected_.Get();
    // The cast relies on connected_ holding nothing but a Rigidbody, which is what
    // SetConnectedBody stores.
    return c && !c->destroying() ? static_cast<Rigidbody*>(c) : nullptr;
  }
  GameObject* object = connectedObject_.Get();
  return object && !object->destroying() ? object->GetComponent<Rigidbody>() : nullptr;
}

void Joint::SetConnectedBody(Rigidbody* body) {
  connectedResolved_ = true;
  connected_ = body ? Ref<Component>(body->RefTo<Component>()) : Ref<Component>();
  connectedObject_.Set(body ? &body->gameObject() : nullptr);
  // An anchor fixed for the previous body does not apply to the new one.
  connectedAnchorFixed_ = false;
  Changed();
}

void Joint::SetAnchor(Vec3 local) {
  if (!IsFinite(local)) return;
  anchor_ = local;
  connectedAnchorFixed_ = false;
  Changed();
}

void Joint::SetConnectedAnchor(Vec3 anchor) {
  if (!IsFinite(anchor)) return;
  connectedAnchor_ = anchor;
  Changed();
}

void Joint::SetAutoConfigureConnectedAnchor(bool on) {
  autoConfigure_ = on;
  connectedAnchorFixed_ = false;
  Changed();
}

void Joint::SetAxis(Vec3 local) {
  // A vector this short gives no dependable direction, so the old axis stays; nothing is logged.
  if (!IsFinite(local) || glm::length(local) < 1e-6f) return;
  axis_ = local;
  Changed();
}

void Joint::SetEnableCollision(bool on) {
  enableCollision_ = on;
  Changed();
}

Vec3 Joint::SecondaryAxis() const {
  return Vec3(0.0f, 1.0f, 0.0f);
}

void Joint::Reconfigure() {
  if (constraint_) {
    Configure(*constraint_);
    // A sleeping body is not simulated, so it would not respond to the new limits or motor until
    // something else woke it.
    if (Rigidbody* own = body()) own->WakeUp();
  }
}

void Joint::Changed() {
  if (world_) PhysicsWorldInternal::Of(*world_).JointChanged(*this);
}

}  // namespace engine
