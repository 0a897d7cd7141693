/*
 * Resolves slash-separated resource paths against the content folder one segment at a time,
 * ignoring case, and reads what they name as JSON or text. FindFolder walks the directories,
 * FindFile uses it and then matches the last segment, and the loaders build on those two. A path
 * that matches nothing gives an empty result without a log entry, while a JSON file that cannot be
 * opened or parsed is logged and left out. Nothing is cached, so each load reads the disk again.
 */
#include "engine/core/Resources.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"

namespace engine {

namespace {
std::string Lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) {
    // Dropping empty parts makes "/DATA//Maps/" the same as "DATA/Maps", and lets FindFile pass a
    // folder path with a trailing slash.
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The entry of dir whose name matches part case-insensitively (files by their stem when asked).
std::optional<std::filesystem::path> MatchEntry(const std::filesystem::path& dir,
                                                const std::string& part, bool wantFile) {
  std::error_code ec;
  // The error_code form reports a missing or unreadable folder as no match instead of throwing.
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  std::string wanted = Lower(part);
  std::vector<std::filesystem::path> matches;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    bool isFile = entry.is_regular_file(ec);
    bool isDir = entry.is_directory(ec);
    if (wantFile ? !isFile : !isDir) continue;
    // The stem drops only the last extension, and which extension it was does not matter: "map"
    // matches both Map.json and Map.txt.
    std::string name = wantFile ? entry.path().stem().string() : entry.path().filename().string();
    if (Lower(name) == wanted) matches.push_back(entry.path());
  }
  if (matches.empty()) return std::nullopt;
  // Directory iteration has no fixed order, so sorting makes the choice repeatable when several
  // entries match.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}
}  // namespace

std::optional<std::filesystem::path> Resources::FindFolder(const std::string& path) const {
  // An empty path has no parts and yields folder_ itself, which is how FindFile looks up a name
  // without a folder.
  std::filesystem::path current = folder_;
  for (const auto& part : SplitPath(path)) {
    if (part == "." || part == "..") return std::nullopt;
    auto next = MatchEntry(current, part, false);
    if (!next) return std::nullopt;
    current = *next;
  }
  return current;
}

std::optional<std::filesystem::path> Resources::FindFile(const std::string& path) const {
  auto parts = SplitPath(path);
  if (parts.empty()) return std::nullopt;
  std::string last = parts.back();
  parts.pop_back();
  std::string dirPath;
  for (const auto& part : parts) dirPath += part + "/";
  auto dir = FindFolder(dirPath);
  if (!dir || last == "..") return std::nullopt;
  return MatchEntry(*dir, last, true);
}

std::optional<nlohmann::json> Resources::ParseFile(const std::filesystem::path& file) const {
  std::ifstream in(file);
  if (!in) {
    log_.Error("resource " + file.string() + " cannot be read");
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    log_.Error("resource " + file.string() + " skipped: " + e.what());
    return std::nullopt;
  }
}

std::vector<std::pair<std::string, nlohmann::json>> Resources::LoadAllWithNames(
    const std::string& path) const {
  std::vector<std::pair<std::string, nlohmann::json>> records;
  auto dir = FindFolder(path);
  if (!dir) return records;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(*dir, ec)) {
    // Unlike the path lookup, this test is case-sensitive: a file ending in ".JSON" is not picked
    // up.
    if (entry.is_regular_file(ec) && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    if (auto doc = ParseFile(file)) records.emplace_back(file.string(), std::move(*doc));
  }
  return records;
}

std::vector<nlohmann::json> Resources::LoadAllJson(const std::string& path) const {
  std::vector<nlohmann::json> docs;
  for (auto& [file, doc] : LoadAllWithNames(path)) docs.push_back(std::move(doc));
  return docs;
}

std::optional<nlohmann::json> Resources::LoadJson(const std::string& path) const {
  auto file = FindFile(path);
  if (!file) return std::nullopt;
  return ParseFile(*file);
}

std::optional<std::string> Resources::LoadText(const std::string& path) const {
  auto file = FindFile(path);
  if (!file) return std::nullopt;
  // Binary mode keeps the bytes as stored, with no line-ending conversion.
  std::ifstream in(*file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Resources::LogBadRecord(const std::string& file, const std::string& problem) const {
  log_.Error("resource " + file + " skipped: " + problem);
}

}  // namespace engine
