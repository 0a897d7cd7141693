#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "game/items/ItemDataProperty.h"
#include "game/items/ItemType.h"

namespace game {

class ShopItemPanel;

// The lobby's item shop. Every item of the catalogue that is sold in the game gets a card under
// `content`, shown by kind with five tabs; a card opens the purchase panel, whose buy control asks
// for confirmation, checks the coins here and sends /api/user/buyitem. The backend decides: a
// reply with success false is a refusal, shown with its message ("Purchase Failed :(") and
// nothing marked owned; a transport failure or error status is shown as failed too. One purchase
// runs at a time. After a purchase the profile is loaded again, the cards are rebuilt from the new
// owned list and GameDataManager::itemsPurchased tells the other item lists.
class ShopManager : public engine::Component {
 public:
  static constexpr const char* kBuyItemPath = "/api/user/buyitem";
  static constexpr double kReloadDelaySeconds = 0.25;
  static constexpr float kTabSlideSeconds = 0.1f;
  // A panel pops open: its first child grows from kPopFrom to full size.
  static constexpr float kPopSeconds = 0.15f;
  static constexpr float kPopFrom = 0.9f;
  // The tag of the shop's panels: screens under them leave Escape to them.
  static constexpr const char* kModalTag = "Modal";

  void DescribeFields(engine::Fields& f) override {
    f("content", content)("itemContent", itemContent)("commonCard", commonCard)(
        "uncommonCard", uncommonCard)("rareCard", rareCard)("epicCard", epicCard)(
        "legendaryCard", legendaryCard)("popUpPurchasePanelUi", popUpPurchasePanelUi)(
        "shopItemPanelPurchase", shopItemPanelPurchase)("speedValue_Info", speedValue_Info)(
        "jumpValue_Info", jumpValue_Info)("purchaseButton", purchaseButton)(
        "notificationPopUp", notificationPopUp)("notification_PurchaseButton",
                                                notification_PurchaseButton)(
        "notification_CancelButton", notification_CancelButton)("notification_Information_Text",
                                                                notification_Information_Text)(
        "buttonsSwitchShop", buttonsSwitchShop)("selectedBtSwitchShop", selectedBtSwitchShop)(
        "nonSelectedSwitchShop", nonSelectedSwitchShop)("selectedIndex", selectedIndex)(
        "nonSelectedPos", nonSelectedPos)("selectedPos", selectedPos)("shopPanel", shopPanel)(
        "openButton", openButton)("closeButton", closeButton)(
        "purchaseCloseButton", purchaseCloseButton)("purchaseClip", purchaseClip);
  }
  void Start() override;
  // Escape closes the top panel (the pop-up, the purchase panel, then the shop). Late, so that
  // the lobby, which looks for an open panel in its Update, still sees it open this frame.
  void LateUpdate() override;

  // Rebuild the cards once the profile is loaded.
  void LoadData();
  void LoadItemsData();
  void SwitchShop(int index);
  void OpenPurchasePanel(ShopItemPanel& dataItem);
  void OpenNotification();
  void BuySkinItem();
  void CloseNotification();
  // The screen as a whole, from the lobby's button and back.
  void OpenShop();
  void CloseShop();
  void ClosePurchasePanel();
  std::string GetRarityBg(ItemRarity rarity) const;

  // The confirmation's texts.
  static std::string ConfirmText(const std::string& priceCaption);
  static std::string PriceCaption(int32_t price);

  // Designer fields.
  engine::ObjectRef content;
  std::string itemContent = "ShopItemCard";
  std::string commonCard;
  std::string uncommonCard;
  std::string rareCard;
  std::string epicCard;
  std::string legendaryCard;
  engine::ObjectRef popUpPurchasePanelUi;
  engine::ComponentRef<ShopItemPanel> shopItemPanelPurchase;
  engine::ObjectRef speedValue_Info;
  engine::ObjectRef jumpValue_Info;
  engine::ObjectRef purchaseButton;
  engine::ObjectRef notificationPopUp;
  engine::ObjectRef notification_PurchaseButton;
  engine::ObjectRef notification_CancelButton;
  engine::ObjectRef notification_Information_Text;
  std::vector<engine::ObjectRef> buttonsSwitchShop;
  std::string selectedBtSwitchShop;
  std::string nonSelectedSwitchShop;
  int32_t selectedIndex = 0;
  engine::Vec2 nonSelectedPos{0.0f, 0.0f};
  engine::Vec2 selectedPos{0.0f, 8.0f};
  engine::ObjectRef shopPanel;
  engine::ObjectRef openButton;
  engine::ObjectRef closeButton;
  engine::ObjectRef purchaseCloseButton;
  // Played by the AudioSource on this object when a purchase went through.
  std::string purchaseClip;

  std::vector<ItemDataProperty> itemsData;  // the catalogue as last loaded
  std::map<int, ItemType> indexToItemType{{0, ItemType::Skin},
                                          {1, ItemType::Accessory},
                                          {2, ItemType::Emote},
                                          {3, ItemType::Animation},
                                          {4, ItemType::Effect}};
  bool purchasing = false;
  // Purchase requests sent since the screen started, for whoever shows or checks them.
  int purchasesSent = 0;
  // Card builds finished since the screen started.
  int cardBuilds = 0;

 private:
  engine::Routine LoadItemDataAPI();
  engine::Routine PuchaseSkin(int32_t itemId, ItemType itemType);
  engine::Routine Slide(engine::ObjectRef tab, engine::Vec2 to);
  engine::Routine Pop(engine::ObjectRef window);
  // Shows a panel; one that was hidden pops open.
  void Open(const engine::ObjectRef& panel);
  void BuildCards();
  void ShowMessage(const std::string& text);
  void SetOnlyAction(const engine::ObjectRef& button, void (ShopManager::*operation)());
  void SetCaption(const engine::ObjectRef& button, const std::string& caption);
  void SetUsable(const engine::ObjectRef& button, bool usable);
  void Focus(const engine::ObjectRef& object);

  engine::RoutineHandle buildRoutine_;
  int shownTab_ = -1;
};

}  // namespace game
