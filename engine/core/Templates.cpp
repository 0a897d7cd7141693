/*
 * Looks templates up in two maps, first those added by code and then those read from disk, and
 * reads the file only when both miss. An added template therefore hides a file of the same name.
 */
#include "engine/core/Templates.h"

#include <fstream>

#include "engine/core/ObjectBuilder.h"

namespace engine {

std::string Templates::FileLabel(const std::string& name) const {
  if (added_.count(name)) return "template \"" + name + "\"";
  return (folder_ / (name + ".json")).string();
}

bool Templates::Exists(const std::string& name) const {
  return added_.count(name) || cache_.count(name) ||
         std::filesystem::exists(folder_ / (name + ".json"));
}

// The returned reference points into a map. Later loads leave it valid, but Clear destroys the
// documents that came from files.
const nlohmann::json& Templates::Load(const std::string& name) {
  if (auto it = added_.find(name); it != added_.end()) return it->second;
  if (auto it = cache_.find(name); it != cache_.end()) return it->second;
  // Names come from files and from the network: keep them to one plain file name.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos) {
    throw SceneError("template name \"" + name + "\" is not a plain name");
  }
  auto file = folder_ / (name + ".json");
  std::ifstream in(file);
  if (!in) throw SceneError("no template named \"" + name + "\" (" + file.string() + ")");
  try {
    // Parsing comes before the insertion, so a broken file is not cached and the next call reads
    // it again.
    return cache_.emplace(name, nlohmann::json::parse(in)).first->second;
  } catch (const nlohmann::json::exception& e) {
    throw SceneError(file.string() + ": " + e.what());
  }
}

void Templates::Add(const std::string& name, nlohmann::json document) {
  added_[name] = std::move(document);
}

void Templates::Clear() {
  // Templates added by code stay, as they have no file to be read from again.
  cache_.clear();
}

}  // namespace engine
