#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Ref.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"

namespace engine {

class Component;
class GameObject;
class Lifecycle;
class Resources;
class RoutineScheduler;
class SceneManager;
class Store;
class Templates;

struct AppOptions {
  std::string name = "partyrun";
  uint64_t seed = 1;
  std::filesystem::path dataDir;      // authored content: scenes/, templates/, resources/
  std::filesystem::path userDataDir;  // the device's side: the store, logs, downloads
  std::shared_ptr<Clock> clock;       // a steady clock when empty
  Settings settings;
  std::shared_ptr<const ComponentRegistry> registry;
  bool logToConsole = true;
  std::string logFile;  // empty: none
  std::string storeFileName = "store.json";
  // A frame runs at most this many fixed steps; time owed beyond them is dropped, so a long stall
  // does not make the next frames ever longer.
  int maxStepsPerFrame = 8;
};

// One running game instance (one peer): its time, scenes, routines, random generator, log, store
// and resources. Nothing is global: code reaches "its" App through App::current(), which is set
// while the App steps, so one process can run many Apps side by side.
class App {
 public:
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The App that is stepping on this thread. Outside one, current() is a programming error.
  static App& current();
  static App* currentOrNull();

  // One frame: input, the fixed steps owed, delivery, Update, routines, LateUpdate, destruction
  // and scene changes, drawing.
  void Frame();
  // With a manual clock: advance it one fixed step per frame, n times.
  void Tick(int frames = 1);
  void RunSeconds(double seconds);
  ManualClock* manualClock() const;

  const AppOptions& options() const { return options_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Log& log() { return *log_; }
  Random& random() { return random_; }
  Lifecycle& lifecycle() { return *lifecycle_; }
  RoutineScheduler& routines() { return *routines_; }
  SceneManager& scenes() { return *scenes_; }
  Templates& templates() { return *templates_; }
  Resources& resources() { return *resources_; }
  Store& store() { return *store_; }
  Settings& settings() { return options_.settings; }
  const ComponentRegistry& registry() const { return *options_.registry; }

  // Objects.
  GameObject& CreateObject(std::string name);
  // A template placed in the active scene (or under parent); null, with an error logged, when the
  // template cannot be built.
  GameObject* Instantiate(const std::string& templateName, Vec3 position = Vec3(0.0f),
                          Quat rotation = QuatIdentity(), GameObject* parent = nullptr);
  void Destroy(GameObject& object, float delaySeconds = 0.0f);
  void Destroy(Component& component);
  void DontDestroyOnLoad(GameObject& object);
  GameObject* Find(std::string_view nameOrPath) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType() const;
  template <class T>
  std::vector<T*> FindObjectsOfType() const;

  // Components that must exist once per App. Returns false when another live instance holds the
  // place; the caller then removes itself.
  bool ClaimSingleton(std::type_index type, Component& component);
  Component* Singleton(std::type_index type) const;

  // Services take part in every frame, in the order they were added.
  template <class T>
  T& AddService(std::unique_ptr<T> service) {
    T& ref = *service;
    serviceIndex_[std::type_index(typeid(T))] = service.get();
    services_.push_back(std::move(service));
    return ref;
  }
  template <class T>
  T* Service() const {
    auto it = serviceIndex_.find(std::type_index(typeid(T)));
    return it == serviceIndex_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // The system paused the program (sent it to the background) with true, resumed it with false;
  // the window gained (true) or lost (false) the keyboard focus. The window layer raises them.
  Event<bool> paused;
  Event<bool> focusChanged;

  // Asks the program to end after this frame; `quitting` is raised once, the first time, so
  // what must reach a peer or a file before the end can be sent now.
  void Quit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    quitting.Invoke();
  }
  Event<> quitting;
  bool quitRequested() const { return quitRequested_; }

 private:
  friend class AppScope;
  void FixedStep();
  void ForEachService(void (AppService::*hook)());
  void ForEachActiveObject(const std::function<bool(GameObject&)>& visit) const;

  AppOptions options_;
  std::shared_ptr<Clock> clock_;
  int64_t lastClockMicros_ = 0;
  int64_t accumulatorMicros_ = 0;
  Time time_;
  std::unique_ptr<Log> log_;
  Random random_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Resources> resources_;
  std::unique_ptr<Templates> templates_;
  std::unique_ptr<Lifecycle> lifecycle_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<SceneManager> scenes_;
  std::vector<std::unique_ptr<AppService>> services_;
  std::unordered_map<std::type_index, AppService*> serviceIndex_;
  std::unordered_map<std::type_index, Ref<Component>> singletons_;
  bool quitRequested_ = false;
};

// Makes an App current on this thread for its lifetime, and restores the previous one.
class AppScope {
 public:
  explicit AppScope(App& app);
  ~AppScope();
  AppScope(const AppScope&) = delete;
  AppScope& operator=(const AppScope&) = delete;

 private:
  App* previous_;
};

}  // namespace engine

#include "engine/core/AppFind.inl"
