/*
 * Holds a scene's root objects and changes that list as objects arrive, leave or are destroyed.
 * AdoptRoot and ReleaseRoot only move ownership and the scene pointer, while AddRoot also
 * activates the object through the App's lifecycle. Searches and visits walk down from the roots.
 * Unload destroys roots from last to first, and the destructor runs it as well.
 */
#include "engine/core/Scene.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Lifecycle.h"

namespace engine {

Scene::Scene(App& app, std::string name) : app_(app), name_(std::move(name)) {}

Scene::~Scene() {
  Unload();
}

GameObject& Scene::CreateObject(std::string name) {
  return AddRoot(std::make_shared<GameObject>(app_, std::move(name)));
}

GameObject& Scene::AddRoot(std::shared_ptr<GameObject> root) {
  GameObject& ref = *root;
  AdoptRoot(std::move(root));
  app_.lifecycle().Activate(ref);
  return ref;
}

void Scene::AdoptRoot(std::shared_ptr<GameObject> root) {
  root->scene_ = this;
  root->parent_ = nullptr;
  roots_.push_back(std::move(root));
}

std::shared_ptr<GameObject> Scene::ReleaseRoot(GameObject& root) {
  for (auto it = roots_.begin(); it != roots_.end(); ++it) {
    if (it->get() == &root) {
      // This copy keeps the object alive once erase drops the list's reference.
      auto held = *it;
      roots_.erase(it);
      held->scene_ = nullptr;
      return held;
    }
  }
  return nullptr;
}

namespace {
GameObject* FindByName(GameObject& object, std::string_view name, bool includeInactive) {
  // An inactive object hides its whole subtree, not just itself; one being destroyed does so even
  // when includeInactive is set.
  if (!includeInactive && !object.activeSelf()) return nullptr;
  if (object.destroying()) return nullptr;
  if (object.name() == name) return &object;
  for (auto& child : object.children()) {
    if (auto* found = FindByName(*child, name, includeInactive)) return found;
  }
  return nullptr;
}

void Visit(GameObject& object, const std::function<void(GameObject&)>& visit) {
  visit(object);
  // The list is copied because visit may add or remove children.
  auto children = object.children();
  for (auto& child : children) Visit(*child, visit);
}
}  // namespace

GameObject* Scene::Find(std::string_view nameOrPath, bool includeInactive) const {
  size_t slash = nameOrPath.find('/');
  if (slash == std::string_view::npos) {
    for (auto& root : roots_) {
      if (auto* found = FindByName(*root, nameOrPath, includeInactive)) return found;
    }
    return nullptr;
  }
  // "A/B/C" splits into root "A" and "B/C" for Transform::Find. If the rest fails under one root,
  // the next root with the same name is tried.
  std::string_view rootName = nameOrPath.substr(0, slash);
  std::string_view rest = nameOrPath.substr(slash + 1);
  for (auto& root : roots_) {
    if (root->name() != rootName || root->destroying()) continue;
    Transform* t = root->transform().Find(rest);
    if (!t) continue;
    if (!includeInactive && !t->gameObject().activeInHierarchy()) continue;
    return &t->gameObject();
  }
  return nullptr;
}

void Scene::ForEachObject(const std::function<void(GameObject&)>& visit) const {
  auto roots = roots_;
  for (auto& root : roots) Visit(*root, visit);
}

size_t Scene::ObjectCount() const {
  size_t count = 0;
  ForEachObject([&](GameObject&) { ++count; });
  return count;
}

void Scene::Unload() {
  while (!roots_.empty()) {
    // Held so that the root outlives DestroyNow and can still be compared afterwards.
    auto root = roots_.back();
    app_.lifecycle().DestroyNow(*root);
    // DestroyNow releases the root; guard against a root that refuses to leave.
    if (!roots_.empty() && roots_.back() == root) roots_.pop_back();
  }
}

}  // namespace engine
