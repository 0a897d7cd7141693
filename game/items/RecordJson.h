#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Fields.h"

namespace game {

// A plain record nested in an item record is an object of its own in the file, read field by
// field through its DescribeFields; a wrong or unknown key fails the whole record and is named
// with the nested record's field in front ("head.mesh").
template <class T>
void WriteNestedRecord(nlohmann::json& j, const T& record) {
  j = nlohmann::json::object();
  T copy = record;
  auto writer = engine::Fields::Writer(j);
  copy.DescribeFields(writer);
}

template <class T>
void ReadNestedRecord(const nlohmann::json& j, T& record) {
  if (!j.is_object()) throw nlohmann::json::other_error::create(502, "must be an object", &j);
  auto reader = engine::Fields::Reader(j);
  record.DescribeFields(reader);
  reader.CheckNoUnknownKeys();
}

}  // namespace game

// The nlohmann hooks of a nested record type, in the record's namespace.
#define PARTYRUN_NESTED_RECORD(TYPE)                        \
  inline void to_json(nlohmann::json& j, const TYPE& r) {   \
    ::game::WriteNestedRecord(j, r);                        \
  }                                                         \
  inline void from_json(const nlohmann::json& j, TYPE& r) { \
    ::game::ReadNestedRecord(j, r);                         \
  }
