#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class App;
class GameObject;

// Per-scene state that engine systems attach to a scene (its physics world, say). Destroyed with
// the scene, after the scene's objects.
class SceneExtension {
 public:
  virtual ~SceneExtension() = default;
};

class Scene {
 public:
  Scene(App& app, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  App& app() const { return app_; }

  // A new, active root object.
  GameObject& CreateObject(std::string name);
  // Places a built tree in this scene as a root and wakes it.
  GameObject& AddRoot(std::shared_ptr<GameObject> root);
  const std::vector<std::shared_ptr<GameObject>>& roots() const { return roots_; }

  // By name anywhere in the scene, or by slash path from a root; active objects only unless told.
  GameObject* Find(std::string_view nameOrPath, bool includeInactive = false) const;
  void ForEachObject(const std::function<void(GameObject&)>& visit) const;
  size_t ObjectCount() const;

  template <class T>
  T& Extension() {
    auto key = std::type_index(typeid(T));
    auto it = extensions_.find(key);
    if (it == extensions_.end()) {
      it = extensions_.emplace(key, std::make_unique<T>(*this)).first;
    }
    return static_cast<T&>(*it->second);
  }
  template <class T>
  T* FindExtension() const {
    auto it = extensions_.find(std::type_index(typeid(T)));
    return it == extensions_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Destroys every object (OnDisable, OnDestroy); the scene is empty afterwards.
  void Unload();

 private:
  friend class GameObject;
  friend class Transform;
  friend class SceneManager;
  friend class Lifecycle;
  void AdoptRoot(std::shared_ptr<GameObject> root);
  std::shared_ptr<GameObject> ReleaseRoot(GameObject& root);

  App& app_;
  std::string name_;
  // Declared first so they outlive the objects, whose components may still use them on the way out.
  std::map<std::type_index, std::unique_ptr<SceneExtension>> extensions_;
  std::vector<std::shared_ptr<GameObject>> roots_;
};

}  // namespace engine
