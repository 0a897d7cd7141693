#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

// Writes an enumeration as its name and reads it back only from one of its names: a misspelt
// value in a scene file is an error naming the field (through Fields), never a silent default.
// Use in the enumeration's namespace: PARTYRUN_JSON_ENUM(Type, {{Type::A, "A"}, {Type::B, "B"}})
// Header only, so libraries that do not link the UI can use it too.
#define PARTYRUN_JSON_ENUM(ENUM_TYPE, ...)                                 \
  inline void to_json(nlohmann::json& j, const ENUM_TYPE& e) {             \
    static const std::pair<ENUM_TYPE, const char*> kNames[] = __VA_ARGS__; \
    for (const auto& [value, name] : kNames) {                             \
      if (value == e) {                                                    \
        j = name;                                                          \
        return;                                                            \
      }                                                                    \
    }                                                                      \
    j = nullptr;                                                           \
  }                                                                        \
  inline void from_json(const nlohmann::json& j, ENUM_TYPE& e) {           \
    static const std::pair<ENUM_TYPE, const char*> kNames[] = __VA_ARGS__; \
    if (j.is_string()) {                                                   \
      for (const auto& [value, name] : kNames) {                           \
        if (j.get_ref<const std::string&>() == name) {                     \
          e = value;                                                       \
          return;                                                          \
        }                                                                  \
      }                                                                    \
    }                                                                      \
    std::string names;                                                     \
    for (const auto& entry : kNames)                                       \
      names += (names.empty() ? "" : ", ") + std::string(entry.second);    \
    throw nlohmann::json::other_error::create(                             \
        501, "expected one of " + names + ", not " + j.dump(), &j);        \
  }
