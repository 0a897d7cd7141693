#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// The settings a program runs with: the default settings file of the content folder, overlaid by a
// settings file given on the command line, overlaid by command-line values. Keys are dotted paths
// ("backend.url").
class Settings {
 public:
  Settings() = default;
  explicit Settings(nlohmann::json values) : values_(std::move(values)) {}

  // Overlays a JSON object read from a file; throws std::runtime_error naming the file on error.
  void MergeFile(const std::filesystem::path& file);
  void Merge(const nlohmann::json& values);
  void Set(std::string_view key, nlohmann::json value);

  const nlohmann::json* Find(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }

  template <class T>
  T Get(std::string_view key, T fallback) const {
    const nlohmann::json* value = Find(key);
    if (!value) return fallback;
    try {
      return value->get<T>();
    } catch (const nlohmann::json::exception&) {
      return fallback;
    }
  }
  std::string GetString(std::string_view key, std::string fallback = {}) const {
    return Get<std::string>(key, std::move(fallback));
  }

  const nlohmann::json& values() const { return values_; }

 private:
  nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace engine
