#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {

class App;
class Collider;
class Collision;
class Fields;
class GameObject;
class SceneOrder;
class Transform;

// Behaviour attached to a GameObject. The engine calls the lifecycle in this order: Awake (once,
// when the object is first active), OnEnable, Start (once, before the first Update, never inside
// the call that created the component), then FixedUpdate / Update / LateUpdate while enabled,
// OnDisable, and OnDestroy at the end.
class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}

  // The fields a designer sets in scene and template files, declared once: name -> member.
  virtual void DescribeFields(Fields&) {}
  // Called once on each component of a scene file after the whole file is built and its references
  // resolved, in build order, before anything wakes. Components that need a number the same on
  // every peer loading the file take it from `order`. Not called for templates instantiated later.
  virtual void OnSceneBuilt(SceneOrder&) {}

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an object that is active in the hierarchy, and not being destroyed.
  bool isActiveAndEnabled() const;
  // True once Destroy was asked for this component or its object.
  bool destroying() const;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  App& app() const;
  const std::string& name() const;

  template <class T>
  T* GetComponent() const;

  // Routines are owned by this component: stopped when it is disabled or destroyed.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  template <class T>
  Ref<T> RefTo() {
    auto self = shared_from_this();
    return Ref<T>(std::shared_ptr<T>(self, static_cast<T*>(this)));
  }

 private:
  friend class GameObject;
  friend class Lifecycle;
  friend class ObjectBuilder;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awakened_ = false;
  bool onEnableCalled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroying_ = false;
  int slot_ = -1;  // index in the App's list of enabled components
  std::vector<std::shared_ptr<RoutineState>> routines_;
};

}  // namespace engine
