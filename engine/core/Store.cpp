/*
 * Holds typed values in a map that is filled from the file once, at construction, and written back
 * whole by Save. The setters and deletes touch only the map and raise dirty_, which a successful
 * Save lowers again and the destructor checks to save what is left. Each value is stored with a
 * type tag so that it comes back as the same type. The Log is held by reference and used even
 * during destruction, so it must outlive the store.
 */
#include "engine/core/Store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace engine {

namespace {
constexpr int kFormatVersion = 1;

// Writes all of text to path and forces it to the disk before returning.
bool WriteDurably(const std::filesystem::path& path, const std::string& text, std::string& error) {
  // O_TRUNC empties a temporary file left by an earlier failed save; mode 0600 lets only the owner
  // read a newly created one.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    // write may take fewer bytes than asked; the loop goes on from where it stopped.
    written += static_cast<size_t>(n);
  }
  // The data must be on disk before the caller renames the file, or a power loss could leave the
  // final name pointing at incomplete contents.
  if (::fsync(fd) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  return ::close(fd) == 0;
}

// A rename is a change to the folder, so the folder needs its own fsync to make the new name last.
// This is best effort: failures are not reported.
void SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
}  // namespace

Store::Store(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
  Load();
}

Store::~Store() {
  if (!dirty_) return;
  // An exception leaving a destructor would end the program, so it is logged here instead.
  try {
    Save();
  } catch (const std::exception& e) {
    log_.Error(std::string("store not saved: ") + e.what());
  }
}

void Store::Load() {
  if (inMemory()) return;
  std::error_code ec;
  // No file yet is the normal first run: the store starts empty and nothing is logged.
  if (!std::filesystem::exists(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    log_.Error("store " + file_.string() + " cannot be read");
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  try {
    auto doc = nlohmann::json::parse(text.str());
    if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object()) {
      throw std::runtime_error("not a store file");
    }
    for (auto it = doc["values"].begin(); it != doc["values"].end(); ++it) {
      const auto& entry = *it;
      // The tag picks the variant type. A missing field, a value of the wrong kind or an unknown
      // tag throws and so rejects the whole file.
      std::string type = entry.at("type").get<std::string>();
      if (type == "string") {
        values_[it.key()] = entry.at("value").get<std::string>();
      } else if (type == "int") {
        values_[it.key()] = entry.at("value").get<int>();
      } else if (type == "float") {
        values_[it.key()] = entry.at("value").get<float>();
      } else {
        throw std::runtime_error("unknown value type \"" + type + "\"");
      }
    }
  } catch (const std::exception& e) {
    // Entries read before the error are dropped too, so a damaged file never loads in part.
    values_.clear();
    MoveAside(e.what());
  }
}

void Store::MoveAside(const std::string& reason) {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  auto aside = file_;
  // Appends to the full file name, as in "store.json" becoming "store.json.corrupt-1700000000";
  // the seconds keep copies from different times apart.
  aside += ".corrupt-" + std::to_string(stamp);
  std::error_code ec;
  std::filesystem::rename(file_, aside, ec);
  if (ec) {
    log_.Error("store " + file_.string() + " is damaged (" + reason +
               ") and could not be moved aside: " + ec.message());
    return;
  }
  log_.Error("store " + file_.string() + " is damaged (" + reason + "); kept as " + aside.string() +
             ", starting empty");
}

void Store::SetString(const std::string& key, std::string value) {
  values_[key] = std::move(value);
  dirty_ = true;
}

void Store::SetInt(const std::string& key, int value) {
  values_[key] = value;
  dirty_ = true;
}

void Store::SetFloat(const std::string& key, float value) {
  values_[key] = value;
  dirty_ = true;
}

std::string Store::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return fallback;
}

// Numbers are not converted between types: after SetFloat("x", 2), GetInt("x", 7) returns 7.
int Store::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* i = std::get_if<int>(&it->second)) return *i;
  return fallback;
}

float Store::GetFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  return fallback;
}

void Store::DeleteKey(const std::string& key) {
  // Deleting an absent key changes nothing and so does not call for a save.
  if (values_.erase(key)) dirty_ = true;
}

void Store::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool Store::Save() {
  if (inMemory()) {
    dirty_ = false;
    return true;
  }
  // Must start as an object: a default JSON value is null, which an empty store would write out
  // and Load would then reject.
  nlohmann::json values = nlohmann::json::object();
  for (auto& [key, value] : values_) {
    if (auto* s = std::get_if<std::string>(&value)) {
      values[key] = {{"type", "string"}, {"value", *s}};
    } else if (auto* i = std::get_if<int>(&value)) {
      values[key] = {{"type", "int"}, {"value", *i}};
    } else {
      values[key] = {{"type", "float"}, {"value", std::get<float>(value)}};
    }
  }
  nlohmann::json doc = {{"version", kFormatVersion}, {"values", values}};
  // Text that is not UTF-8 is written with replacement characters rather than lost whole.
  std::string text = doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);

  std::error_code ec;
  // The error is not checked here, since a folder that is still missing makes opening the
  // temporary file fail below.
  std::filesystem::create_directories(file_.parent_path(), ec);
  auto temp = file_;
  // The temporary file sits in the same folder as the real one, because a rename replaces a file
  // atomically only within one file system.
  temp += ".tmp";
  std::string error;
  if (!WriteDurably(temp, text, error)) {
    log_.Error("store " + file_.string() + " not saved: " + error);
    return false;
  }
  if (beforeRename) beforeRename();
  std::filesystem::rename(temp, file_, ec);
  if (ec) {
    log_.Error("store " + file_.string() + " not saved: " + ec.message());
    return false;
  }
  SyncFolder(file_.parent_path());
  // Cleared only after the rename has succeeded, so after a failed save the destructor tries
  // again.
  dirty_ = false;
  return true;
}

}  // namespace engine
