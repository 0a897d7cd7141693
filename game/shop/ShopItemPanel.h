#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "game/items/ItemType.h"

namespace game {

class ShopManager;

// One item as the shop shows it: a card in the list, or the big card of the purchase panel. The
// shop fills the fields; LoadData then shows them (the rarity picture, the price or "OWNED" /
// "FREE", the legendary glow) and lets a tap on a card open the purchase panel.
class ShopItemPanel : public engine::Component {
 public:
  void DescribeFields(engine::Fields& f) override {
    f("priceUi", priceUi)("bgEffect", bgEffect)("discountLogo", discountLogo)(
        "priceValue_Text", priceValue_Text)("itemName_Text", itemName_Text)(
        "itemRarity_Text", itemRarity_Text)("ownedUI", ownedUI)("itemIcon", itemIcon);
  }

  void LoadData();
  void OpenPurchasePanel();

  // Texts of the captions and the badge, for the purchase panel to copy; empty when missing.
  std::string PriceCaption() const;
  std::string NameCaption() const;
  std::string RarityCaption() const;
  std::string BadgeText() const;
  bool BadgeShown() const;
  std::string IconPicture() const;
  void SetPriceCaption(const std::string& text);
  void SetNameCaption(const std::string& text);
  void SetRarityCaption(const std::string& text);
  void SetIconPicture(const std::string& picture);
  // Shows or hides the badge; its text child shows `text` when shown.
  void ShowBadge(bool show, const std::string& text = {});

  int32_t itemId = 0;
  bool owned = false;
  engine::ObjectRef priceUi;
  engine::ObjectRef bgEffect;
  engine::ObjectRef discountLogo;
  std::string cardBg;
  int32_t priceValue = 0;
  engine::ObjectRef priceValue_Text;
  engine::ObjectRef itemName_Text;
  engine::ObjectRef itemRarity_Text;
  ItemRarity itemRarity = ItemRarity::Common;
  int32_t speedValue = -1;  // -1: no stats to show
  int32_t jumpValue = 0;
  engine::ObjectRef ownedUI;
  engine::ObjectRef itemIcon;
  ShopManager* shopManager = nullptr;
  ItemType shopItemType = ItemType::Skin;

 private:
  bool bound_ = false;
};

}  // namespace game
