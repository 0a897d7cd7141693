#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/AppService.h"

namespace engine {

class App;

// The clips and controllers of one App by name: those added by code, else the documents under the
// resources folders "Anim/Clips" and "Anim/Controllers", read once. A name that cannot be found or
// read is logged once and gives null.
class AnimationLibrary final : public AppService {
 public:
  static constexpr const char* kClipFolder = "Anim/Clips";
  static constexpr const char* kControllerFolder = "Anim/Controllers";

  explicit AnimationLibrary(App& app) : app_(app) {}
  static AnimationLibrary& Of(App& app);

  void AddClip(AnimationClip clip);
  // Throws std::runtime_error when the document is not a clip.
  void AddClipDocument(const nlohmann::json& document);
  void AddController(AnimatorController controller);
  void AddControllerDocument(const nlohmann::json& document);

  ClipPtr Clip(const std::string& name);
  ControllerPtr Controller(const std::string& name);

 private:
  template <class T, class Parse>
  std::shared_ptr<const T> Find(std::map<std::string, std::shared_ptr<const T>>& cache,
                                const char* folder, const std::string& name, Parse parse);

  App& app_;
  std::map<std::string, ClipPtr> clips_;
  std::map<std::string, ControllerPtr> controllers_;
  std::set<std::string> missing_;
};

}  // namespace engine
