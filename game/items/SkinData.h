#pragma once

#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/render/PrimitiveMesh.h"
#include "game/items/ItemDataProperty.h"

namespace game {

// One body part of a skin: the shape drawn and the pattern materials laid over the skin's main
// material ("Materials/Stripes"), in order.
struct SkinMeshData {
  std::vector<std::string> textureMaterial;
  engine::PrimitiveType mesh = engine::PrimitiveType::Box;

  void DescribeFields(engine::Fields& f) { f("textureMaterial", textureMaterial)("mesh", mesh); }
};
PARTYRUN_NESTED_RECORD(SkinMeshData)

// Object templates placed under the character's head, face and body points with the skin.
struct SkinPropData {
  std::vector<std::string> headProps;
  std::vector<std::string> faceProps;
  std::vector<std::string> bodyProps;

  void DescribeFields(engine::Fields& f) {
    f("headProps", headProps)("faceProps", faceProps)("bodyProps", bodyProps);
  }
};
PARTYRUN_NESTED_RECORD(SkinPropData)

// A whole look: the shape and material of head, body, legs and feet, and props.
struct SkinData {
  ItemDataProperty property;
  std::string accessoryData;  // item name of an accessory shown with the skin in the shop; optional
  std::string mainMaterial;   // "Materials/Tiger": the colour every part ends with
  SkinMeshData head;
  SkinMeshData body;
  SkinMeshData leg;
  SkinMeshData foot;
  SkinPropData propsData;

  void DescribeFields(engine::Fields& f) {
    NestedField(f, "property", property);
    f("accessoryData", accessoryData)("mainMaterial", mainMaterial);
    NestedField(f, "head", head);
    NestedField(f, "body", body);
    NestedField(f, "leg", leg);
    NestedField(f, "foot", foot);
    NestedField(f, "propsData", propsData);
  }
};

}  // namespace game
