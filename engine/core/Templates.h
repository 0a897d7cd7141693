#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// Object templates by name, read from the content folder's templates/ and kept once read. Code
// can add templates of its own (tests, generated content). Clearing drops what was read.
class Templates {
 public:
  explicit Templates(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Throws SceneError when the template does not exist or is not valid JSON.
  const nlohmann::json& Load(const std::string& name);
  bool Exists(const std::string& name) const;
  void Add(const std::string& name, nlohmann::json document);
  void Clear();
  std::string FileLabel(const std::string& name) const;

 private:
  std::filesystem::path folder_;
  std::map<std::string, nlohmann::json> cache_;
  std::map<std::string, nlohmann::json> added_;
};

}  // namespace engine
