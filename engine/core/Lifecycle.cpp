/*
 * Takes components through Awake, OnEnable, Start, the per-frame calls, OnDisable and OnDestroy,
 * with flags on each component recording how far it has come. Enabling puts a component in
 * enabled_ and queues its Start; the phases skip it until FlushStarts has run that. Destruction is
 * queued and carried out by ProcessDestroys, or at once by DestroyNow. Callbacks may add, disable
 * or destroy things at any step, so the code sets its flags before calling out, walks copies and
 * checks the state again afterwards.
 */
#include "engine/core/Lifecycle.h"

#include <exception>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"

namespace engine {

void Lifecycle::Guard(Component& component, std::string_view what,
                      const std::function<void()>& call) {
  // A fault in one component is reported and the frame goes on, as players expect of a game.
  try {
    call();
  } catch (const std::exception& e) {
    ReportException(&component, what, e.what());
  }
}

void Lifecycle::ReportException(Component* component, std::string_view what,
                                std::string_view message) {
  std::string where = component && component->owner_ ? component->owner_->Path() : std::string("?");
  app_.log().Error("exception in " + std::string(what) + " of \"" + where +
                   "\": " + std::string(message));
}

void Lifecycle::Awake(Component& component) {
  if (component.awakened_) return;
  // Set before the call, so a nested activation cannot run Awake twice; an Awake that throws still
  // counts as done.
  component.awakened_ = true;
  Guard(component, "Awake", [&] { component.Awake(); });
}

void Lifecycle::Enable(Component& component) {
  if (component.onEnableCalled_ || component.destroying_) return;
  component.onEnableCalled_ = true;
  Register(component);
  Guard(component, "OnEnable", [&] { component.OnEnable(); });
  // OnEnable may have disabled the component again, hence the second look at onEnableCalled_.
  // startQueued_ keeps a component that is switched off and on before the flush from being queued
  // twice.
  if (!component.started_ && !component.startQueued_ && component.onEnableCalled_) {
    component.startQueued_ = true;
    pendingStart_.push_back(component.RefTo<Component>());
  }
}

void Lifecycle::Disable(Component& component) {
  if (!component.onEnableCalled_) return;
  // Cleared first so that a nested Disable returns at once and each OnEnable is matched by at most
  // one OnDisable.
  component.onEnableCalled_ = false;
  Unregister(component);
  component.StopAllRoutines();
  Guard(component, "OnDisable", [&] { component.OnDisable(); });
}

void Lifecycle::Activate(GameObject& object) {
  if (!object.activeInHierarchy()) return;
  // Copies: a callback may add components or children while we walk.
  auto components = object.components_;
  for (auto& component : components) {
    if (component->destroying_) continue;
    Awake(*component);
    if (!object.activeInHierarchy()) return;
    if (component->enabled_) Enable(*component);
    if (!object.activeInHierarchy()) return;
  }
  auto children = object.children_;
  for (auto& child : children) {
    // Skips a child that a callback has switched off or moved to another parent since the copy was
    // taken.
    if (child->activeSelf_ && child->parent_ == &object) Activate(*child);
  }
}

void Lifecycle::Deactivate(GameObject& object) {
  auto components = object.components_;
  for (auto& component : components) Disable(*component);
  auto children = object.children_;
  for (auto& child : children) Deactivate(*child);
}

void Lifecycle::ComponentAdded(Component& component) {
  GameObject& object = component.gameObject();
  if (!object.activeInHierarchy()) return;
  Awake(component);
  if (component.enabled_ && object.activeInHierarchy()) Enable(component);
}

void Lifecycle::ComponentEnabledChanged(Component& component) {
  // Before Awake, or in an inactive tree, the flag alone is enough: Activate reads enabled_ when
  // the object becomes active.
  if (!component.awakened_ || !component.gameObject().activeInHierarchy()) return;
  if (component.enabled_) {
    Enable(component);
  } else {
    Disable(component);
  }
}

void Lifecycle::FlushStarts() {
  // A Start may enable further components; these land in the emptied pendingStart_ and are started
  // by the next pass of this same flush.
  while (!pendingStart_.empty()) {
    auto batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& ref : batch) {
      Component* component = ref.Get();
      if (!component) continue;
      // Cleared even if the component is now disabled and gets skipped, so that enabling it later
      // can queue its Start again.
      component->startQueued_ = false;
      if (component->started_ || !component->onEnableCalled_ || component->destroying_) continue;
      component->started_ = true;
      Guard(*component, "Start", [&] { component->Start(); });
    }
  }
}

void Lifecycle::Register(Component& component) {
  component.slot_ = static_cast<int>(enabled_.size());
  enabled_.push_back(&component);
}

void Lifecycle::Unregister(Component& component) {
  if (component.slot_ < 0) return;
  // Leaves a hole instead of erasing, because a running phase walks enabled_ by index and a shift
  // would make it miss a component.
  enabled_[static_cast<size_t>(component.slot_)] = nullptr;
  component.slot_ = -1;
  ++holes_;
  if (phaseDepth_ == 0) Compact();
}

// Closes the holes while keeping the order, and updates each slot_ to match. [A, null, C] becomes
// [A, C], with C's slot going from 2 to 1.
void Lifecycle::Compact() {
  if (holes_ == 0) return;
  size_t write = 0;
  for (size_t read = 0; read < enabled_.size(); ++read) {
    Component* c = enabled_[read];
    if (!c) continue;
    c->slot_ = static_cast<int>(write);
    enabled_[write++] = c;
  }
  enabled_.resize(write);
  holes_ = 0;
}

template <class Fn>
void Lifecycle::RunPhase(std::string_view what, Fn&& call) {
  ++phaseDepth_;
  // Components enabled during the phase wait for the next one (they have not started yet).
  size_t count = enabled_.size();
  size_t i = 0;
  while (i < count) {
    // One try around the whole loop keeps the common path free of per-call wrapping; a throw
    // is reported and the loop resumes after the component that threw.
    Component* current = nullptr;
    try {
      for (; i < count; ++i) {
        current = enabled_[i];
        if (!current || !current->started_ || current->destroying_) continue;
        if (current->owner_->destroying_) continue;
        call(*current);
      }
    } catch (const std::exception& e) {
      ReportException(current, what, e.what());
      // Steps past the component that threw: with a count of 5 and a throw at index 2, the loop
      // resumes at 3.
      ++i;
    }
  }
  --phaseDepth_;
  if (phaseDepth_ == 0) Compact();
}

void Lifecycle::RunFixedUpdate() {
  RunPhase("FixedUpdate", [](Component& c) { c.FixedUpdate(); });
}

void Lifecycle::RunUpdate() {
  RunPhase("Update", [](Component& c) { c.Update(); });
}

void Lifecycle::RunLateUpdate() {
  RunPhase("LateUpdate", [](Component& c) { c.LateUpdate(); });
}

void Lifecycle::QueueDestroy(GameObject& object, int64_t dueMicros) {
  pendingDestroy_.push_back({object.ref(), {}, dueMicros});
}

void Lifecycle::QueueDestroy(Component& component) {
  component.destroying_ = true;
  // A due time of 0 makes it fall due at the next ProcessDestroys for any clock value from zero
  // up.
  pendingDestroy_.push_back({{}, component.RefTo<Component>(), 0});
}

void Lifecycle::ProcessDestroys(int64_t nowMicros) {
  // Destroying may queue more (OnDestroy destroying another object): loop until settled.
  for (int round = 0; round < 16 && !pendingDestroy_.empty(); ++round) {
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    for (auto& entry : pendingDestroy_) {
      (entry.dueMicros <= nowMicros ? due : later).push_back(std::move(entry));
    }
    // Put back before any callback runs, since OnDestroy may append to pendingDestroy_. At time
    // 500, an entry due at 900 stays here while one due at 400 is destroyed. Whatever is still
    // queued after 16 rounds waits for the next call.
    pendingDestroy_ = std::move(later);
    if (due.empty()) return;
    for (auto& entry : due) {
      if (GameObject* object = entry.object.Get()) DestroyNow(*object);
      if (Component* component = entry.component.Get()) DestroyComponentNow(*component);
    }
  }
}

void Lifecycle::DestroyComponentNow(Component& component) {
  // Erasing it from the owner may drop the last other reference, so this one keeps the component
  // alive to the end.
  auto keep = component.shared_from_this();
  component.destroying_ = true;
  Disable(component);
  if (component.awakened_) Guard(component, "OnDestroy", [&] { component.OnDestroy(); });
  if (GameObject* owner = component.owner_) {
    std::erase(owner->components_, keep);
  }
  component.owner_ = nullptr;
}

// Works from the leaves up: children are destroyed before this object's own callbacks run. All its
// components are then disabled before the first OnDestroy, and the object is detached last, so
// callbacks can still reach its parent and scene. Marking the components first hides them from
// GetComponent throughout.
void Lifecycle::DestroyNow(GameObject& object) {
  auto keep = object.shared_from_this();
  object.destroying_ = true;
  for (auto& component : object.components_) component->destroying_ = true;
  auto children = object.children_;
  for (auto& child : children) DestroyNow(*child);
  auto components = object.components_;
  for (auto& component : components) Disable(*component);
  for (auto& component : components) {
    if (component->awakened_) Guard(*component, "OnDestroy", [&] { component->OnDestroy(); });
  }
  if (GameObject* parent = object.parent_) {
    std::erase(parent->children_, keep);
    object.parent_ = nullptr;
  } else if (Scene* scene = object.scene_) {
    scene->ReleaseRoot(object);
  }
}

}  // namespace engine
