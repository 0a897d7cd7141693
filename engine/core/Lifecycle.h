#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

class App;
class Component;
class GameObject;

// Drives the component lifecycle of one App: who is awake, enabled and started, which components
// receive the per-frame calls, and which objects are due for destruction.
class Lifecycle {
 public:
  explicit Lifecycle(App& app) : app_(app) {}
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  // An object (and its active children) became active in the hierarchy.
  void Activate(GameObject& object);
  // An object (and its children) stopped being active in the hierarchy.
  void Deactivate(GameObject& object);
  // A component was added to an object that may already be active.
  void ComponentAdded(Component& component);
  void ComponentEnabledChanged(Component& component);

  void QueueDestroy(GameObject& object, int64_t dueMicros);
  void QueueDestroy(Component& component);
  // Destroys what is due: OnDisable, OnDestroy, then the object leaves its parent or scene.
  void ProcessDestroys(int64_t nowMicros);
  // Destroys at once; used when a scene unloads.
  void DestroyNow(GameObject& object);

  // Runs Start for every component enabled since the last flush.
  void FlushStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  size_t EnabledCount() const { return enabled_.size() - holes_; }

 private:
  void Enable(Component& component);
  void Disable(Component& component);
  void Awake(Component& component);
  void DestroyComponentNow(Component& component);
  void Register(Component& component);
  void Unregister(Component& component);
  void Compact();
  template <class Fn>
  void RunPhase(std::string_view what, Fn&& call);
  void ReportException(Component* component, std::string_view what, std::string_view message);
  void Guard(Component& component, std::string_view what, const std::function<void()>& call);

  App& app_;
  std::vector<Component*> enabled_;
  size_t holes_ = 0;
  std::vector<Ref<Component>> pendingStart_;
  struct PendingDestroy {
    Ref<GameObject> object;
    Ref<Component> component;
    int64_t dueMicros;
  };
  std::vector<PendingDestroy> pendingDestroy_;
  int phaseDepth_ = 0;
};

}  // namespace engine
