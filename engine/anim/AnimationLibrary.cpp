/*
 * Serves shared, immutable clips and controllers by name, loading each document on first request.
 * Clip and Controller both go through Find, which looks in the cache, then in missing_, and only
 * then reads the resource. The Add methods write straight into the caches, so what they add takes
 * precedence over a document of the same name.
 */
#include "engine/anim/AnimationLibrary.h"

#include <stdexcept>

#include "engine/core/App.h"
#include "engine/core/Resources.h"

namespace engine {

AnimationLibrary& AnimationLibrary::Of(App& app) {
  if (auto* library = app.Service<AnimationLibrary>()) return *library;
  return app.AddService(std::make_unique<AnimationLibrary>(app));
}

void AnimationLibrary::AddClip(AnimationClip clip) {
  // Copied out first because clip is moved from on the next line. Adding a name again replaces the
  // entry, while holders of the old pointer keep the old clip.
  std::string name = clip.name;
  clips_[name] = std::make_shared<const AnimationClip>(std::move(clip));
}

void AnimationLibrary::AddClipDocument(const nlohmann::json& document) {
  AddClip(AnimationClip::FromJson(document));
}

void AnimationLibrary::AddController(AnimatorController controller) {
  std::string name = controller.name;
  controllers_[name] = std::make_shared<const AnimatorController>(std::move(controller));
}

void AnimationLibrary::AddControllerDocument(const nlohmann::json& document) {
  AddController(AnimatorController::FromJson(document));
}

template <class T, class Parse>
std::shared_ptr<const T> AnimationLibrary::Find(
    std::map<std::string, std::shared_ptr<const T>>& cache, const char* folder,
    const std::string& name, Parse parse) {
  if (name.empty()) return nullptr;
  // Checked before missing_, so a clip added by code after a failed lookup is still found.
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::string path = std::string(folder) + "/" + name;
  if (missing_.count(path)) return nullptr;
  auto document = app_.resources().LoadJson(path);
  if (!document) {
    missing_.insert(path);
    app_.log().Error("animation resource \"" + path + "\" not found");
    return nullptr;
  }
  try {
    T value = parse(*document);
    // The requested name replaces the document's own, so it matches the cache key.
    // Animator::SetController copies it back into its controller field.
    value.name = name;
    auto shared = std::make_shared<const T>(std::move(value));
    cache[name] = shared;
    return shared;
  } catch (const std::runtime_error& e) {
    missing_.insert(path);
    app_.log().Error("animation resource \"" + path + "\": " + e.what());
    return nullptr;
  }
}

ClipPtr AnimationLibrary::Clip(const std::string& name) {
  return Find<AnimationClip>(clips_, kClipFolder, name,
                             [](const nlohmann::json& d) { return AnimationClip::FromJson(d); });
}

ControllerPtr AnimationLibrary::Controller(const std::string& name) {
  return Find<AnimatorController>(
      controllers_, kControllerFolder, name,
      [](const nlohmann::json& d) { return AnimatorController::FromJson(d); });
}

}  // namespace engine
