/*
 * Keeps the settings in one JSON tree, values_, where what is written last wins. MergeFile parses
 * a file and passes it to Merge, and Set writes one value at a dotted path. Find walks such a path
 * to read, and Get and Has rest on it.
 */
#include "engine/core/Settings.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace engine {

namespace {
// "a.b.c" -> {"a", "b", "c"}
std::vector<std::string> SplitKey(std::string_view key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = key.find('.', start);
    if (dot == std::string_view::npos) {
      parts.emplace_back(key.substr(start));
      return parts;
    }
    parts.emplace_back(key.substr(start, dot - start));
    start = dot + 1;
  }
}

// Objects on both sides are merged key by key; anything else, arrays included, is replaced whole.
// {"a":{"x":1,"y":2}} overlaid by {"a":{"y":3}} gives {"a":{"x":1,"y":3}}.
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
  // MergeInto needs keys, and the JSON library throws when asked for the key of an array element
  // or a plain value.
  if (!parsed.is_object()) throw std::runtime_error(file.string() + ": must hold a JSON object");
  Merge(parsed);
}

void Settings::Merge(const nlohmann::json& values) {
  MergeInto(values_, values);
}

void Settings::Set(std::string_view key, nlohmann::json value) {
  auto parts = SplitKey(key);
  nlohmann::json* node = &values_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // A plain value in the way is replaced by an object: setting "a.b" to 1 over {"a":5} leaves
    // {"a":{"b":1}}.
    if (!(*node)[parts[i]].is_object()) (*node)[parts[i]] = nlohmann::json::object();
    node = &(*node)[parts[i]];
  }
  (*node)[parts.back()] = std::move(value);
}

const nlohmann::json* Settings::Find(std::string_view key) const {
  const nlohmann::json* node = &values_;
  for (const auto& part : SplitKey(key)) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

}  // namespace engine
