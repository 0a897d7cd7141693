#pragma once

#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/items/ItemDataProperty.h"

namespace game {

// A model worn at one of the character's three points.
struct AccessoryData {
  // Which point of the character the model goes under.
  enum class AccessoryType : int32_t { Head = 0, Face = 1, Body = 2 };

  ItemDataProperty property;
  engine::Vec3 accessoryPos{0.0f};  // local position under the point
  AccessoryType accessoryType = AccessoryType::Head;
  std::string model;  // object template

  void DescribeFields(engine::Fields& f) {
    NestedField(f, "property", property);
    f("accessoryPos", accessoryPos)("accessoryType", accessoryType)("model", model);
  }
};

PARTYRUN_JSON_ENUM(AccessoryData::AccessoryType, {{AccessoryData::AccessoryType::Head, "Head"},
                                                  {AccessoryData::AccessoryType::Face, "Face"},
                                                  {AccessoryData::AccessoryType::Body, "Body"}})

}  // namespace game
