/*
 * Keeps an object's place in the tree and works out whether it is active. Changes to the active
 * flag or the component list go on to the App's Lifecycle, which runs the callbacks. Only a root
 * stores its scene, so scene and activity are found by walking up the parents.
 */
#include "engine/core/GameObject.h"

#include "engine/core/App.h"
#include "engine/core/Lifecycle.h"
#include "engine/core/Scene.h"

namespace engine {

GameObject::GameObject(App& app, std::string name)
    : app_(app), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
  // Components are shared and may outlive the object, so their back pointer is cleared.
  for (auto& component : components_) component->owner_ = nullptr;
}

Scene* GameObject::scene() const {
  const GameObject* root = this;
  while (root->parent_) root = root->parent_;
  return root->scene_;
}

bool GameObject::activeInHierarchy() const {
  const GameObject* o = this;
  for (; o; o = o->parent_) {
    if (!o->activeSelf_) return false;
    if (!o->parent_) return o->scene_ != nullptr;
  }
  return false;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Must be read before the flag changes. Under an inactive parent both readings are false, so no
  // callbacks run.
  bool wasActive = activeInHierarchy();
  activeSelf_ = active;
  RefreshActivation(wasActive);
}

void GameObject::RefreshActivation(bool wasActive) {
  bool nowActive = activeInHierarchy();
  if (nowActive == wasActive) return;
  if (nowActive) {
    app_.lifecycle().Activate(*this);
  } else {
    app_.lifecycle().Deactivate(*this);
  }
}

std::string GameObject::Path() const {
  if (!parent_) return name_;
  return parent_->Path() + "/" + name_;
}

Component& GameObject::AddComponent(std::shared_ptr<Component> component) {
  Component& ref = *component;
  Attach(std::move(component));
  return ref;
}

void GameObject::Attach(std::shared_ptr<Component> component) {
  // The owner must be set first: ComponentAdded asks the component for its object and may run
  // Awake and OnEnable before returning.
  component->owner_ = this;
  components_.push_back(component);
  app_.lifecycle().ComponentAdded(*component);
}

}  // namespace engine
