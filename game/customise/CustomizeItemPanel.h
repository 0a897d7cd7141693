#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Ref.h"
#include "game/items/ItemType.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

namespace game {

class CustomizeManager;

// One card of the customisation screen's list: an owned item (or the "None" accessory). Its own
// image is the rarity background, child 0 the caption only the "None" card shows, child 1 the
// icon, and child 2 (when there) the outline of the chosen card. Its button equips the item.
class CustomizeItemPanel : public engine::Component {
 public:
  void DescribeFields(engine::Fields& f) override {
    f("itemId", itemId)("itemRarity", itemRarity)("itemName_Text", itemName_Text)(
        "itemType", itemType)("itemName", itemName);
  }
  void Awake() override;

  // The card's button: equips the card's item and tells the backend.
  void ApplyData();
  // The chosen card's button is unusable and its outline shown.
  void MarkChosen(bool chosen);
  bool chosen() const;

  engine::Button* button() const;
  engine::Image* background() const;
  engine::Image* icon() const;
  engine::Text* caption() const;

  int32_t itemId = 0;
  ItemRarity itemRarity = ItemRarity::Common;
  engine::ObjectRef itemName_Text;
  ItemType itemType = ItemType::Skin;
  std::string itemName;
  engine::Ref<CustomizeManager> manager;

 private:
  engine::GameObject* Child(size_t index) const;
};

}  // namespace game
