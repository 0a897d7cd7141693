#pragma once

// The Bullet side of a scene's physics world and what the components call on it. Only the
// engine/physics sources include it (and the benchmark that compares the world with raw Bullet);
// users see PhysicsWorld.h.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RaycastHit.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btTransform;

namespace engine {

class App;
class Collider;
class Component;
class GameObject;
class Joint;
class Rigidbody;
class Scene;

// The dynamics world of one scene: components register themselves when enabled; Bullet objects
// are built lazily, at the next step or query, so the order in which components of one object
// wake does not matter.
class PhysicsWorldInternal {
 public:
  PhysicsWorldInternal(PhysicsWorld& owner, Scene& scene);
  ~PhysicsWorldInternal();
  PhysicsWorldInternal(const PhysicsWorldInternal&) = delete;
  PhysicsWorldInternal& operator=(const PhysicsWorldInternal&) = delete;

  static PhysicsWorldInternal& Of(PhysicsWorld& world) { return *world.internal_; }
  static const PhysicsWorldInternal& Of(const PhysicsWorld& world) { return *world.internal_; }

  // What is still registered when the world goes: the first follow their objects to the world of
  // their scene, the rest are let go. Runs while the world is whole, before it is destroyed.
  void Shutdown();

  Scene& scene() const { return scene_; }
  App& app() const;
  Vec3 gravity() const { return gravity_; }
  void SetGravity(Vec3 gravity);
  PhysicsSettings& settings() const { return *settings_; }

  void Step(float dt);
  void DeliverEvents();
  void SyncTransforms();

  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit* hit, float maxDistance, uint32_t layerMask,
               QueryTriggers triggers);
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                     uint32_t layerMask, QueryTriggers triggers);
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit* hit, float maxDistance,
                  uint32_t layerMask, QueryTriggers triggers);
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                       QueryTriggers triggers);

  uint64_t StateHash() const;
  size_t BodyCount() const { return bodies_.size(); }
  size_t ColliderCount() const { return colliders_.size(); }
  int64_t stepCount() const { return stepCount_; }
  btDiscreteDynamicsWorld& bullet() const { return *world_; }

  // Called by the components.
  void AddCollider(Collider& collider);
  // Without exits when the collider is already being torn down.
  void RemoveCollider(Collider& collider, bool withExits = true);
  void ColliderChanged(Collider& collider);
  void ColliderDestroyed(Collider& collider);
  void AddBody(Rigidbody& body);
  void RemoveBody(Rigidbody& body);
  void BodyChanged(Rigidbody& body);
  void BodyTeleported(Rigidbody& body);
  void AddJoint(Joint& joint);
  void RemoveJoint(Joint& joint);
  void JointChanged(Joint& joint);

 private:
  struct Point {
    Vec3 point;
    Vec3 normal;  // towards a
    float separation;
    float impulse;
  };
  // Two touching colliders, a before b by serial; its points live in points_ for one step.
  struct Pair {
    uint64_t keyA = 0;
    uint64_t keyB = 0;
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    bool asleep = false;  // both sides rest: the contact holds but reports no stay
    uint32_t firstPoint = 0;
    uint32_t pointCount = 0;
    Vec3 relativeVelocity{0.0f};  // b relative to a
  };
  enum class Phase { Enter, Stay, Exit };
  struct Event {
    Phase phase = Phase::Stay;
    Pair pair;
  };
  // The exit of a collider that left the world: who hears it was fixed (and is kept alive)
  // when it left.
  struct QueuedExit {
    Pair pair;
    std::shared_ptr<GameObject> objectsA[2];
    std::shared_ptr<GameObject> objectsB[2];
    std::shared_ptr<Component> keep[2];
  };

  void Flush();
  void Place(Collider& collider);
  void Unplace(Collider& collider);
  void MarkBodyDirty(Rigidbody& body);
  void TakeBodyOut(Rigidbody& body);
  void BuildBody(Rigidbody& body);
  void Configure(Rigidbody& body);
  void BuildJoint(Joint& joint);
  void DropConstraint(Joint& joint);
  void DropJointsOf(Rigidbody& body);
  Rigidbody* FindBody(const Collider& collider) const;
  btTransform ColliderWorldPose(const Collider& collider) const;
  btTransform BodyObjectPose(const Rigidbody& body) const;
  void PoseAttachedTrigger(Collider& collider);
  void Teleport(Rigidbody& body);
  void WakeTouching(const btCollisionObject* object);
  void PreStep(float dt);
  void PostStep();
  void CollectContacts();
  Collider* Resolve(const btCollisionObject* object, int index) const;
  void QueueExitsOf(Collider& collider);
  void Deliver(const Event& event, GameObject* const* objectsA, GameObject* const* objectsB);
  void DeliverQueued(QueuedExit& exit);
  void Send(const Event& event, Collider& self, Collider& other, bool selfIsA,
            GameObject* const* receivers);
  void Migrate(std::vector<Component*>& moved);
  bool HitTriggers(QueryTriggers triggers) const;
  RaycastHit MakeHit(const btCollisionObject* object, int childIndex, Vec3 point, Vec3 normal,
                     float distance) const;

  PhysicsWorld& owner_;  // the face users see, which the components point at
  Scene& scene_;
  std::shared_ptr<PhysicsSettings> settings_;
  uint64_t settingsRevision_ = 0;
  Vec3 gravity_{0.0f, -9.81f, 0.0f};
  std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btRigidBody> anchor_;  // the world side of joints with no connected body

  uint64_t nextSerial_ = 1;
  int64_t stepCount_ = 0;
  std::vector<Collider*> colliders_;  // registration order
  // Colliders with a collision object of their own (static ones and triggers), with what the
  // step checks every time, so that checking one that did not move touches little memory.
  struct Standalone {
    Collider* collider;
    const GameObject* object;
    uint64_t stamp;
    int layer;
    bool attached;  // a trigger that moves with a body
  };
  std::vector<Standalone> standalone_;
  std::vector<Rigidbody*> bodies_;
  std::vector<Joint*> joints_;
  std::vector<Collider*> dirtyColliders_;
  std::vector<Rigidbody*> dirtyBodies_;
  bool jointsDirty_ = false;

  std::vector<Pair> previous_;  // touching pairs after the last step, by key
  std::vector<Pair> current_;
  std::vector<Pair> found_;  // this step's raw pairs, before sorting and merging
  std::vector<Point> foundPoints_;
  std::vector<Point> points_;
  std::vector<Event> events_;
  std::vector<QueuedExit> pendingExits_;
  Collision collision_;       // reused for every collision event
  size_t deliverCursor_ = 0;  // events_ before it have been delivered
  bool delivering_ = false;
  std::vector<std::pair<int, size_t>> writes_;
};

}  // namespace engine
