#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace engine {

class Log;

// The device's key/value store of text, integer and float values: one file under the user's data
// folder. Changes stay in memory until Save, which writes a temporary file, flushes it to disk and
// renames it over the old one, so a crash never leaves the store half written. A file that cannot
// be read is reported and moved aside, never silently written over. A store made with an empty
// path keeps its values in memory only.
class Store {
 public:
  Store(std::filesystem::path file, Log& log);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void SetString(const std::string& key, std::string value);
  void SetInt(const std::string& key, int value);
  void SetFloat(const std::string& key, float value);
  // A key of another type reads as the fallback.
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  int GetInt(const std::string& key, int fallback = 0) const;
  float GetFloat(const std::string& key, float fallback = 0.0f) const;
  bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
  void DeleteKey(const std::string& key);
  void DeleteAll();

  // Returns false (and logs why) when the file could not be written; the old file stays.
  bool Save();
  bool dirty() const { return dirty_; }
  bool inMemory() const { return file_.empty(); }
  const std::filesystem::path& file() const { return file_; }

  // Test seam: runs between writing the temporary file and renaming it.
  std::function<void()> beforeRename;

 private:
  void Load();
  void MoveAside(const std::string& reason);

  using Value = std::variant<std::string, int, float>;
  std::filesystem::path file_;
  Log& log_;
  std::map<std::string, Value> values_;
  bool dirty_ = false;
};

}  // namespace engine
