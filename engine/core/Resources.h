#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Fields.h"

namespace engine {

class Log;

// Authored records under the content folder's resources/, found by a folder path such as
// "DATA/Map Data" matched case-insensitively, one JSON file per record, returned in the order of
// their file names. A record type declares its fields with DescribeFields(Fields&), as components
// do.
class Resources {
 public:
  Resources(std::filesystem::path folder, Log& log) : folder_(std::move(folder)), log_(log) {}

  // The folder a resource path names, if it exists.
  std::optional<std::filesystem::path> FindFolder(const std::string& path) const;
  // A file named by path (its name without extension), if it exists.
  std::optional<std::filesystem::path> FindFile(const std::string& path) const;

  // Every .json document of the folder, in file-name order; files that do not parse are logged
  // and skipped.
  std::vector<nlohmann::json> LoadAllJson(const std::string& path) const;
  std::optional<nlohmann::json> LoadJson(const std::string& path) const;
  std::optional<std::string> LoadText(const std::string& path) const;

  template <class T>
  std::vector<T> LoadAll(const std::string& path) const {
    std::vector<T> records;
    for (auto& [file, doc] : LoadAllWithNames(path)) {
      T record{};
      if (ReadRecord(record, doc, file)) records.push_back(std::move(record));
    }
    return records;
  }

  template <class T>
  std::optional<T> Load(const std::string& path) const {
    auto file = FindFile(path);
    if (!file) return std::nullopt;
    auto doc = ParseFile(*file);
    if (!doc) return std::nullopt;
    T record{};
    if (!ReadRecord(record, *doc, file->string())) return std::nullopt;
    return record;
  }

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::vector<std::pair<std::string, nlohmann::json>> LoadAllWithNames(
      const std::string& path) const;
  std::optional<nlohmann::json> ParseFile(const std::filesystem::path& file) const;
  void LogBadRecord(const std::string& file, const std::string& problem) const;

  template <class T>
  bool ReadRecord(T& record, const nlohmann::json& doc, const std::string& file) const {
    try {
      auto reader = Fields::Reader(doc);
      record.DescribeFields(reader);
      reader.CheckNoUnknownKeys();
      return true;
    } catch (const FieldError& e) {
      LogBadRecord(file, "field \"" + e.field() + "\": " + e.what());
      return false;
    }
  }

  std::filesystem::path folder_;
  Log& log_;
};

}  // namespace engine
