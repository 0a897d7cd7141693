/*
 * Loads scenes by name and swaps the active one. LoadScene and LoadSceneAsync only record a
 * request; ProcessLoads acts on it, taking an immediate load before a background one. Both kinds
 * build their object trees through BuildAll and pass them to Activate, which unloads the old scene
 * before the new trees are adopted and woken. A background load spreads the building over several
 * calls and can wait, fully built, until activation is allowed. The persistent scene takes no part
 * in the swap.
 */
#include "engine/core/SceneManager.h"

#include <fstream>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Lifecycle.h"
#include "engine/core/ObjectBuilder.h"
#include "engine/core/Scene.h"

namespace engine {

namespace {
// Objects built per frame by a background load; small enough to keep frames short.
constexpr size_t kObjectsPerFrame = 64;
// Gives error() something lasting to return by reference when there is no load state.
const std::string kNoError;
const std::string kNoName;

// Counts the entry and all its descendants: an entry with two children, one of which has a child,
// gives 4. The result serves both as frame budget and as progress weight.
size_t CountEntries(const nlohmann::json& entry) {
  size_t count = 1;
  if (entry.is_object() && entry.contains("children") && entry["children"].is_array()) {
    for (const auto& child : entry["children"]) count += CountEntries(child);
  }
  return count;
}
}  // namespace

const std::string& SceneLoad::error() const {
  return state_ ? state_->error : kNoError;
}

void SceneLoad::SetAllowSceneActivation(bool allow) {
  if (state_) state_->allowSceneActivation = allow;
}

SceneManager::SceneManager(App& app, std::filesystem::path folder)
    : app_(app),
      folder_(std::move(folder)),
      persistent_(std::make_unique<Scene>(app, "DontDestroyOnLoad")),
      active_(std::make_unique<Scene>(app, "")) {}

SceneManager::~SceneManager() {
  // The active scene goes first, so persistent objects still exist while its objects are torn
  // down.
  active_->Unload();
  persistent_->Unload();
}

const std::string& SceneManager::activeSceneName() const {
  return active_->name();
}

void SceneManager::AddSceneDocument(const std::string& name, nlohmann::json document) {
  documents_[name] = std::move(document);
}

std::string SceneManager::FileLabel(const std::string& name) const {
  if (documents_.count(name)) return "scene \"" + name + "\"";
  return (folder_ / (name + ".json")).string();
}

const std::string& SceneManager::loadingSceneName() const {
  if (!pendingImmediate_.empty()) return pendingImmediate_;
  return loadState_ ? loadState_->sceneName : kNoName;
}

bool SceneManager::Exists(const std::string& name) const {
  return documents_.count(name) || std::filesystem::exists(folder_ / (name + ".json"));
}

nlohmann::json SceneManager::ReadDocument(const std::string& name) const {
  // An added document wins over a file of the same name, and its name is not held to the
  // plain-name rule below.
  if (auto it = documents_.find(name); it != documents_.end()) return it->second;
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
    throw SceneError("scene name \"" + name + "\" is not a plain name");
  }
  auto file = folder_ / (name + ".json");
  std::ifstream in(file);
  if (!in) throw SceneError("no scene named \"" + name + "\" (" + file.string() + ")");
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    // Parse errors become SceneError, the type BuildAll catches.
    throw SceneError(file.string() + ": " + e.what());
  }
}

void SceneManager::LoadScene(const std::string& name) {
  // A second call before ProcessLoads replaces the first, and an empty name counts as no request.
  pendingImmediate_ = name;
}

SceneLoad SceneManager::LoadSceneAsync(const std::string& name) {
  auto state = std::make_shared<SceneLoadState>();
  state->sceneName = name;
  if (loadState_) {
    // One background load at a time: the newer request wins.
    loadState_->failed = true;
    loadState_->done = true;
    loadState_->error = "replaced by a load of \"" + name + "\"";
  }
  loadState_ = state;
  return SceneLoad(state);
}

bool SceneManager::LoadSceneImmediately(const std::string& name) {
  AppScope scope(app_);
  SceneLoadState state;
  state.sceneName = name;
  state.allowSceneActivation = true;
  // Building finishes before the switch, so a load that fails here leaves the active scene in
  // place.
  if (!BuildAll(state, SIZE_MAX)) return false;
  Activate(name, std::move(state.built));
  return true;
}

// Returns true once the roots are built and their references resolved. False means either that
// work remains or that the load failed; state.failed tells which.
bool SceneManager::BuildAll(SceneLoadState& state, size_t budget) {
  try {
    if (!state.parsed) {
      state.document = ReadDocument(state.sceneName);
      ObjectBuilder::SceneObjects(state.document, FileLabel(state.sceneName));
      state.builder = std::make_shared<ObjectBuilder>(app_, FileLabel(state.sceneName));
      state.parsed = true;
      state.progress = 0.1f;
      // With a frame budget, reading the document takes this whole call and building starts on the
      // next.
      if (budget != SIZE_MAX) return false;
    }
    const auto& objects = state.document["objects"];
    size_t total = 0;
    for (const auto& entry : objects) total += CountEntries(entry);
    size_t builtCount = 0;
    // Recounts what earlier calls built, so progress carries on from there.
    for (size_t i = 0; i < state.nextRoot; ++i) builtCount += CountEntries(objects[i]);
    size_t spent = 0;
    // The budget is checked between roots, so one root is never split: with a budget of 64 and
    // roots of 40 entries, two are built and 80 is spent.
    while (state.nextRoot < objects.size() && spent < budget) {
      const auto& entry = objects[state.nextRoot];
      for (auto& root : state.builder->BuildRoot(entry, state.nextRoot)) {
        state.built.push_back(std::move(root));
      }
      size_t n = CountEntries(entry);
      spent += n;
      builtCount += n;
      ++state.nextRoot;
      // Building covers 0.1 to 0.9: 50 of 200 entries gives 0.1 + 0.8 * 0.25 = 0.3.
      state.progress = 0.1f + 0.8f * static_cast<float>(builtCount) /
                                  static_cast<float>(std::max<size_t>(total, 1));
    }
    if (state.nextRoot < objects.size()) return false;
    // Runs after the last root, when state.built holds every tree a reference could point into.
    state.builder->ResolveSceneReferences(state.built);
    state.progress = 0.9f;
    return true;
  } catch (const SceneError& e) {
    state.failed = true;
    state.done = true;
    state.error = e.what();
    state.built.clear();
    app_.log().Error(std::string("scene \"") + state.sceneName + "\" not loaded: " + e.what());
    return false;
  }
}

void SceneManager::Activate(const std::string& name,
                            std::vector<std::shared_ptr<GameObject>> roots) {
  sceneUnloading.Invoke(*active_);
  active_->Unload();
  active_ = std::make_unique<Scene>(app_, name);
  // All roots are adopted before the first is activated, so code that runs on waking can already
  // find the others in the scene.
  for (auto& root : roots) active_->AdoptRoot(root);
  sceneActivating.Invoke(*active_);
  for (auto& root : roots) {
    // Waking an earlier root may have moved or destroyed this one, so only roots still in the new
    // scene are activated.
    if (root->scene_ == active_.get()) app_.lifecycle().Activate(*root);
  }
  sceneLoaded.Invoke(*active_);
}

void SceneManager::StepAsync() {
  auto state = loadState_;
  if (!state) return;
  // Progress of 0.9 marks a finished build, so a load waiting for activation is not built again.
  if (state->progress < 0.9f || !state->parsed) {
    if (!BuildAll(*state, kObjectsPerFrame)) {
      if (state->failed) loadState_.reset();
      return;
    }
  }
  if (!state->allowSceneActivation) return;
  // Cleared before Activate, so a background load requested while the new scene wakes is kept.
  loadState_.reset();
  Activate(state->sceneName, std::move(state->built));
  state->built.clear();
  state->document = nullptr;
  state->builder.reset();
  state->progress = 1.0f;
  // Set last, so whoever sees done also finds the new scene active.
  state->done = true;
}

void SceneManager::ProcessLoads() {
  if (!pendingImmediate_.empty()) {
    std::string name = std::move(pendingImmediate_);
    // The request is cleared before loading, so a LoadScene call made while the new scene wakes
    // stays pending for the next ProcessLoads.
    pendingImmediate_.clear();
    // An immediate load replaces a background one still in progress.
    if (loadState_) {
      loadState_->failed = true;
      loadState_->done = true;
      loadState_->error = "replaced by a load of \"" + name + "\"";
      loadState_.reset();
    }
    LoadSceneImmediately(name);
    return;
  }
  StepAsync();
}

void SceneManager::DontDestroyOnLoad(GameObject& object) {
  // Scenes own whole trees, so the object's topmost ancestor moves with everything under it.
  GameObject* root = &object;
  while (root->parent_) root = root->parent_;
  Scene* scene = root->scene_;
  if (!scene || scene == persistent_.get()) return;
  auto held = scene->ReleaseRoot(*root);
  // AdoptRoot does not activate, so the move does not wake the tree a second time.
  if (held) persistent_->AdoptRoot(std::move(held));
}

}  // namespace engine
