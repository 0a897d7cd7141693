#include "engine/core/Settings.h"

#include <fstream>
#include <stdexcept>

namespace engine {

namespace {
void MergeInto(nlohmann::json& target, const nlohmann::json& source) {
  for (auto it = source.begin(); it != source.end(); ++it) {
    if (it->is_object() && target.contains(it.key()) && target[it.key()].is_object()) {
      MergeInto(target[it.key()], *it);
    } else {
      target[it.key()] = *it;
    }
  }
}
}  // namespace

void Settings::MergeFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  if (!parsed.is_object()) throw std::runtime_error(file.string() + ": must hold a JSON object");
  Merge(parsed);
}

void Settings::Merge(const nlohmann::json& values) { MergeInto(values_, values); }

void Settings::Set(std::string_view key, nlohmann::json value) {
  nlohmann::json* node = &values_;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    std::string part(key.substr(start, dot == std::string_view::npos ? key.size() - start
                                                                       : dot - start));
    if (dot == std::string_view::npos) {
      (*node)[part] = std::move(value);
      return;
    }
    if (!(*node)[part].is_object()) (*node)[part] = nlohmann::json::object();
    node = &(*node)[part];
    start = dot + 1;
  }
}

const nlohmann::json* Settings::Find(std::string_view key) const {
  const nlohmann::json* node = &values_;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    std::string part(key.substr(start, dot == std::string_view::npos ? key.size() - start
                                                                       : dot - start));
    if (!node->is_object()) return nullptr;
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    if (dot == std::string_view::npos) return &*it;
    node = &*it;
    start = dot + 1;
  }
}

}  // namespace engine
