/*
 * Builds the parts of a game instance and drives them through each frame. Frame turns clock time
 * into a clamped delta, pays it out as fixed steps, then runs delivery, updates, routines,
 * destruction and scene loads in a set order. AppScope marks the App as current on the thread
 * while it is built, stepped or torn down, and while objects are created. Destroy only queues;
 * Frame carries the removal out later.
 */
#include "engine/core/App.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Lifecycle.h"
#include "engine/core/ObjectBuilder.h"
#include "engine/core/Resources.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Store.h"
#include "engine/core/Templates.h"

namespace engine {

namespace {
// One slot per thread, so Apps stepping on different threads do not see each other.
thread_local App* tCurrent = nullptr;
}

namespace detail {
// Reads the simulated time of the current App, so it throws when none is current.
int64_t CurrentTimeMicros() {
  return App::current().time().timeMicros();
}
int64_t CurrentFrame() {
  return App::current().time().frameCount();
}
}  // namespace detail

App& App::current() {
  if (!tCurrent) throw std::logic_error("App::current() used outside a stepping App");
  return *tCurrent;
}

App* App::currentOrNull() {
  return tCurrent;
}

// Scopes nest: if App A steps App B, B is current inside and A again afterwards.
AppScope::AppScope(App& app) : previous_(tCurrent) {
  tCurrent = &app;
}
AppScope::~AppScope() {
  tCurrent = previous_;
}

App::App(AppOptions options) : options_(std::move(options)), random_(options_.seed) {
  if (!options_.clock) options_.clock = std::make_shared<SteadyClock>();
  if (!options_.registry) options_.registry = std::make_shared<ComponentRegistry>();
  clock_ = options_.clock;
  // The first frame measures its delta from here, so it includes time spent in the rest of the
  // constructor.
  lastClockMicros_ = clock_->NowMicros();
  time_.clock_ = clock_.get();
  time_.clockStart_ = lastClockMicros_;

  Log::Options logOptions;
  logOptions.name = options_.name;
  logOptions.console = options_.logToConsole;
  logOptions.filePath = options_.logFile;
  log_ = std::make_unique<Log>(logOptions);

  AppScope scope(*this);
  // Without a user data folder (benchmarks, tools) the store lives in memory only, rather than
  // landing in whatever folder the process happens to run in.
  std::filesystem::path storeFile;
  if (!options_.userDataDir.empty()) storeFile = options_.userDataDir / options_.storeFileName;
  store_ = std::make_unique<Store>(storeFile, *log_);
  resources_ = std::make_unique<Resources>(options_.dataDir / "resources", *log_);
  templates_ = std::make_unique<Templates>(options_.dataDir / "templates");
  lifecycle_ = std::make_unique<Lifecycle>(*this);
  routines_ = std::make_unique<RoutineScheduler>();
  // Rethrowing is how the stored exception gets its type back for the message. Both handlers
  // swallow it, so a failing routine ends in the log and not in the frame.
  routines_->onError = [this](Component* owner, const std::exception_ptr& error) {
    std::string where = owner && owner->isActiveAndEnabled() ? owner->gameObject().Path() : "?";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      log_->Error("exception in a routine of \"" + where + "\": " + e.what());
    } catch (...) {
      log_->Error("exception in a routine of \"" + where + "\"");
    }
  };
  scenes_ = std::make_unique<SceneManager>(*this, options_.dataDir / "scenes");
}

App::~App() {
  AppScope scope(*this);
  // Objects first (their OnDestroy may still use services), then the services.
  scenes_.reset();
  routines_.reset();
  services_.clear();
  store_.reset();
}

ManualClock* App::manualClock() const {
  return dynamic_cast<ManualClock*>(clock_.get());
}

void App::Frame() {
  AppScope scope(*this);
  int64_t now = clock_->NowMicros();
  // A clock that steps backwards counts as no time passed.
  int64_t delta = std::max<int64_t>(0, now - lastClockMicros_);
  lastClockMicros_ = now;
  int64_t maxDelta = Time::kTickMicros * options_.maxStepsPerFrame;
  // Simulated time advances by the clamped delta too: after a stall of 20 ticks with a limit of 8,
  // it moves on by 8.
  if (delta > maxDelta) delta = maxDelta;

  time_.deltaMicros_ = delta;
  time_.timeMicros_ += delta;
  ++time_.frameCount_;

  ForEachService(&AppService::OnFrameStart);

  accumulatorMicros_ += delta;
  // The remainder carries over: a delta of 2.5 ticks runs two steps and leaves half a tick for the
  // next frame.
  while (accumulatorMicros_ >= Time::kTickMicros) {
    accumulatorMicros_ -= Time::kTickMicros;
    FixedStep();
  }

  ForEachService(&AppService::OnDeliver);
  // FixedStep flushes too, but a short frame may run no step, and steps or delivery may have
  // created components since.
  lifecycle_->FlushStarts();
  lifecycle_->RunUpdate();
  routines_->Run();
  lifecycle_->RunLateUpdate();
  lifecycle_->ProcessDestroys(time_.timeMicros_);
  scenes_->ProcessLoads();
  ForEachService(&AppService::OnFrameEnd);
  ForEachService(&AppService::OnRender);
}

// The size is read again on each pass, so a service added by a hook still gets that same hook in
// this round.
void App::ForEachService(void (AppService::*hook)()) {
  // By index: a hook may add a service (one made on first use), which grows the list.
  for (size_t i = 0; i < services_.size(); ++i) (services_[i].get()->*hook)();
}

void App::FixedStep() {
  lifecycle_->FlushStarts();
  time_.inFixedStep_ = true;
  lifecycle_->RunFixedUpdate();
  ForEachService(&AppService::OnFixedStep);
  time_.inFixedStep_ = false;
  // Raised after the step, so code inside the first step still sees the starting tick number.
  ++time_.tick_;
}

void App::Tick(int frames) {
  ManualClock* manual = manualClock();
  if (!manual) throw std::logic_error("App::Tick needs a manual clock");
  for (int i = 0; i < frames; ++i) {
    manual->Advance(Time::kTickMicros);
    Frame();
  }
}

void App::RunSeconds(double seconds) {
  // Rounds to the nearest frame: a product of 2.9999 gives 3 frames, where a plain cast would give
  // 2.
  Tick(static_cast<int>(seconds * Time::kTicksPerSecond + 0.5));
}

GameObject& App::CreateObject(std::string name) {
  AppScope scope(*this);
  return scenes_->activeScene().CreateObject(std::move(name));
}

GameObject* App::Instantiate(const std::string& templateName, Vec3 position, Quat rotation,
                             GameObject* parent) {
  AppScope scope(*this);
  std::shared_ptr<GameObject> root;
  try {
    ObjectBuilder builder(*this, templates_->FileLabel(templateName));
    root = builder.BuildTemplate(templates_->Load(templateName));
  } catch (const SceneError& e) {
    log_->Error("template \"" + templateName + "\" not instantiated: " + e.what());
    return nullptr;
  }
  // Placed before it joins a scene, so components already find it in position when they wake.
  root->transform().SetLocalPosition(position);
  root->transform().SetLocalRotation(rotation);
  GameObject& object = *root;
  if (parent) {
    // Place it in the scene first, then under the parent, so it wakes once, in place.
    root->activeSelf_ = false;
    scenes_->activeScene().AddRoot(root);
    object.transform().SetParent(&parent->transform(), false);
    object.SetActive(true);
  } else {
    scenes_->activeScene().AddRoot(root);
  }
  return &object;
}

void App::Destroy(GameObject& object, float delaySeconds) {
  // Due in simulated time: a 0.5 s delay asked for at 2 s falls due at 2.5 s. A negative delay
  // counts as zero.
  int64_t due = time_.timeMicros_ + Time::SecondsToMicros(std::max(0.0f, delaySeconds));
  // Without a delay the object is marked at once, so tag searches skip it before it is really
  // removed; a delayed one stays findable.
  if (delaySeconds <= 0.0f) object.destroying_ = true;
  lifecycle_->QueueDestroy(object, due);
}

void App::Destroy(Component& component) {
  lifecycle_->QueueDestroy(component);
}

void App::DontDestroyOnLoad(GameObject& object) {
  scenes_->DontDestroyOnLoad(object);
}

void App::ForEachActiveObject(const std::function<bool(GameObject&)>& visit) const {
  // Parents come before children. An inactive or dying object hides its whole subtree but the walk
  // goes on, whereas false from visit ends it altogether. A std::function, because the lambda
  // calls itself by name.
  std::function<bool(GameObject&)> walk = [&](GameObject& object) {
    if (!object.activeSelf() || object.destroying()) return true;
    if (!visit(object)) return false;
    auto children = object.children();
    for (auto& child : children) {
      if (!walk(*child)) return false;
    }
    return true;
  };
  for (Scene* scene : {&scenes_->activeScene(), &scenes_->persistentScene()}) {
    auto roots = scene->roots();
    for (auto& root : roots) {
      if (!walk(*root)) return;
    }
  }
}

// The active scene wins when both scenes hold a match.
GameObject* App::Find(std::string_view nameOrPath) const {
  if (auto* found = scenes_->activeScene().Find(nameOrPath)) return found;
  return scenes_->persistentScene().Find(nameOrPath);
}

GameObject* App::FindWithTag(std::string_view tag) const {
  GameObject* found = nullptr;
  ForEachActiveObject([&](GameObject& object) {
    if (object.CompareTag(tag)) found = &object;
    return found == nullptr;
  });
  return found;
}

std::vector<GameObject*> App::FindObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> found;
  ForEachActiveObject([&](GameObject& object) {
    if (object.CompareTag(tag)) found.push_back(&object);
    return true;
  });
  return found;
}

// A place is free when its holder is gone or being destroyed. Claiming again with the same
// component succeeds.
bool App::ClaimSingleton(std::type_index type, Component& component) {
  auto it = singletons_.find(type);
  if (it != singletons_.end()) {
    Component* holder = it->second.Get();
    if (holder && holder != &component && !holder->destroying()) return false;
  }
  singletons_[type] = component.RefTo<Component>();
  return true;
}

Component* App::Singleton(std::type_index type) const {
  auto it = singletons_.find(type);
  if (it == singletons_.end()) return nullptr;
  Component* holder = it->second.Get();
  return holder && !holder->destroying() ? holder : nullptr;
}

}  // namespace engine
