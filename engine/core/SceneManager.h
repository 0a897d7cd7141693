#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Event.h"

namespace engine {

class App;
class GameObject;
class ObjectBuilder;
class Scene;

// The state of a background scene load, shared by the manager and whoever waits for it.
struct SceneLoadState {
  std::string sceneName;
  float progress = 0.0f;  // reaches 0.9 when built, 1 once active
  bool allowSceneActivation = true;
  bool done = false;
  bool failed = false;
  std::string error;
  // Built while loading, handed to the scene at activation.
  nlohmann::json document;
  std::vector<std::shared_ptr<GameObject>> built;
  size_t nextRoot = 0;
  std::shared_ptr<ObjectBuilder> builder;
  bool parsed = false;
};

// A background scene load. `co_await load` waits until the new scene is active (or the load
// failed).
class SceneLoad {
 public:
  SceneLoad() = default;
  explicit SceneLoad(std::shared_ptr<SceneLoadState> state) : state_(std::move(state)) {}
  bool IsDone() const { return !state_ || state_->done; }
  float progress() const { return state_ ? state_->progress : 1.0f; }
  bool failed() const { return state_ && state_->failed; }
  const std::string& error() const;
  void SetAllowSceneActivation(bool allow);
  bool allowSceneActivation() const { return state_ && state_->allowSceneActivation; }

 private:
  std::shared_ptr<SceneLoadState> state_;
};

// Loads scenes by name from the content folder's scenes/ (or from documents added by code). One
// scene is active at a time; objects marked DontDestroyOnLoad live in a scene of their own that
// survives every load.
class SceneManager {
 public:
  SceneManager(App& app, std::filesystem::path folder);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Loads at the end of the current frame; a scene that cannot be built is logged and the current
  // one stays.
  void LoadScene(const std::string& name);
  // Builds over several frames, activating once built and allowed.
  SceneLoad LoadSceneAsync(const std::string& name);
  // Builds and activates now. Only for start-up and tests: never from inside a component.
  bool LoadSceneImmediately(const std::string& name);

  Scene& activeScene() { return *active_; }
  const Scene& activeScene() const { return *active_; }
  Scene& persistentScene() { return *persistent_; }
  const std::string& activeSceneName() const;
  bool Exists(const std::string& name) const;
  // True from the start of a background load until its scene is active.
  bool loading() const { return loadState_ != nullptr || !pendingImmediate_.empty(); }
  // The scene being loaded; empty when none is.
  const std::string& loadingSceneName() const;

  void AddSceneDocument(const std::string& name, nlohmann::json document);
  void DontDestroyOnLoad(GameObject& object);

  // Called by the App at the end of each frame.
  void ProcessLoads();

  Event<Scene&> sceneUnloading;   // just before the old scene's objects are destroyed
  Event<Scene&> sceneActivating;  // the new scene is active; its objects are not awake yet
  Event<Scene&> sceneLoaded;      // once the new scene's objects are awake and enabled

 private:
  nlohmann::json ReadDocument(const std::string& name) const;
  std::string FileLabel(const std::string& name) const;
  void StepAsync();
  bool BuildAll(SceneLoadState& state, size_t budget);
  void Activate(const std::string& name, std::vector<std::shared_ptr<GameObject>> roots);

  App& app_;
  std::filesystem::path folder_;
  std::map<std::string, nlohmann::json> documents_;
  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<Scene> active_;
  std::string pendingImmediate_;
  std::shared_ptr<SceneLoadState> loadState_;
};

}  // namespace engine
