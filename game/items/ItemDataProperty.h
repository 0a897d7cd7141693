#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/core/Fields.h"
#include "game/items/ItemType.h"
#include "game/items/RecordJson.h"

namespace game {

struct SkinData;
struct AccessoryData;
struct EmoteData;
struct AnimationData;
struct EffectData;

// The discount badge of an item card. Shown only: nothing lowers the price by it.
struct ItemDataDiscount {
  bool useDiscount = false;
  int32_t percentage = 20;

  void DescribeFields(engine::Fields& f) {
    f("useDiscount", useDiscount)("percentage", percentage);
  }
  // The badge's text: the percentage and "%".
  std::string Badge() const { return std::to_string(percentage) + "%"; }
};
PARTYRUN_NESTED_RECORD(ItemDataDiscount)

// The record an item's description belongs to, once InitData has looked it up.
using ItemRecordRef =
    std::variant<std::monostate, std::shared_ptr<const SkinData>,
                 std::shared_ptr<const AccessoryData>, std::shared_ptr<const EmoteData>,
                 std::shared_ptr<const AnimationData>, std::shared_ptr<const EffectData>>;

// What the shop and the customisation screen show of an item, the same for every kind. An item
// is its kind and its id together: ids are unique within a kind only.
struct ItemDataProperty {
  bool sellInWeb = false;  // sold outside the game: the shop leaves it out, bots never wear it
  int32_t itemId = 0;
  std::string itemName;   // also the record's file name in its kind's folder
  int32_t itemPrice = 0;  // in premium coins
  ItemDataDiscount discountProperty;
  std::string itemIcon;  // picture under resources ("Icons/Skin/Tiger")
  ItemRarity itemRarity = ItemRarity::Common;
  ItemType itemType = ItemType::Skin;
  int32_t speedBonus = 0;    // added to the wearer's top speed (skins and accessories)
  int32_t jumpBonus = 0;     // added to the wearer's jump force (skins and accessories)
  ItemRecordRef itemRecord;  // not authored: set by ItemCatalogue::InitData

  void DescribeFields(engine::Fields& f) {
    f("sellInWeb", sellInWeb)("itemId", itemId)("itemName", itemName)("itemPrice", itemPrice)(
        "discountProperty", discountProperty)("itemIcon", itemIcon)("itemRarity", itemRarity)(
        "itemType", itemType)("speedBonus", speedBonus)("jumpBonus", jumpBonus);
  }
};
PARTYRUN_NESTED_RECORD(ItemDataProperty)

// Declares a nested record's field so that a problem inside it is named by the whole path
// ("head.mesh", "property.itemIcon") instead of the inner field alone.
template <class T>
void NestedField(engine::Fields& f, const char* name, T& member) {
  try {
    f(name, member);
  } catch (const engine::FieldError& e) {
    if (e.field() == name) throw;
    throw engine::FieldError(std::string(name) + "." + e.field(), e.what());
  }
}

}  // namespace game
