/*
 * Runs the shop screen: builds a card per item, filters the cards by tab, and takes a purchase
 * from the big card through a confirmation to the backend. LoadData waits for the profile and then
 * builds the cards; a tap on a card fills the purchase panel, its button opens the notification,
 * and confirming there starts PuchaseSkin, which sends the request and reports the result in the
 * same notification window. After a successful purchase the profile is loaded again and the cards
 * are rebuilt. Work that spans frames runs as routines, which look objects up again after a wait.
 */
#include "game/shop/ShopManager.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/http/HttpRequest.h"
#include "engine/input/Input.h"
#include "engine/input/Key.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/account/GameDataManager.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendReply.h"
#include "game/items/ItemCatalogue.h"
#include "game/match/RefComponent.h"
#include "game/match/RunTimeManager.h"
#include "game/shop/ShopItemPanel.h"

namespace game {

namespace {

void Show(const engine::ObjectRef& ref, bool shown) {
  if (auto* object = ref.Get()) object->SetActive(shown);
}

void SetTextOf(const engine::ObjectRef& ref, const std::string& value) {
  if (auto* text = ComponentOf<engine::Text>(ref)) text->SetText(value);
}

// The label beside a bonus value: the first child of the value's parent.
engine::GameObject* LabelOf(const engine::ObjectRef& value) {
  auto* object = value.Get();
  auto* parent = object ? object->transform().parent() : nullptr;
  if (!parent || parent->childCount() == 0) return nullptr;
  return &parent->GetChild(0).gameObject();
}

// Does nothing when there is no RunTimeManager to show the loading screen.
void ShowOverlay(bool show) {
  if (auto* match = RunTimeManager::Instance()) match->ShowLoadingScreen(show);
}

// What the player reads under "Purchase Failed :(" when the request itself did not go through.
std::string FailureDetail(const engine::HttpResponse& reply) {
  // Tested before the status, which is worth showing only when the backend actually answered; a
  // status of 500 then appears in the text.
  if (reply.transportFailed) return "The shop could not be reached. Check your connection.";
  return "The shop answered with an error (" + std::to_string(reply.status) + "). Try again later.";
}

}  // namespace

std::string ShopManager::PriceCaption(int32_t price) {
  return "<sprite name=ZumCoin> " + std::to_string(price);
}

// Takes the finished caption rather than the number, so the question shows the price with the same
// coin sprite as the card.
std::string ShopManager::ConfirmText(const std::string& priceCaption) {
  return "Are you sure want to buy this item for " + priceCaption + "?";
}

// Makes `operation` the button's single action. The old listeners have to go first: the
// notification's button is switched between buying and closing, and a leftover listener would do
// both on one tap.
void ShopManager::SetOnlyAction(const engine::ObjectRef& button, void (ShopManager::*operation)()) {
  auto* control = ComponentOf<engine::Button>(button);
  if (!control) return;
  control->onClick.RemoveAllListeners();
  // Resolved at each click, so a click after the shop is gone does nothing.
  engine::Ref<ShopManager> self = RefTo<ShopManager>();
  control->onClick.AddListener([self, operation] {
    if (auto* shop = self.Get()) (shop->*operation)();
  });
}

void ShopManager::SetCaption(const engine::ObjectRef& button, const std::string& caption) {
  auto* object = button.Get();
  auto* label = object ? object->GetComponentInChildren<engine::Text>(true) : nullptr;
  if (label) label->SetText(caption);
}

void ShopManager::SetUsable(const engine::ObjectRef& button, bool usable) {
  if (auto* control = ComponentOf<engine::Button>(button)) control->interactable = usable;
}

void ShopManager::Focus(const engine::ObjectRef& object) {
  engine::EventSystem::Of(app()).SetSelected(object.Get());
}

void ShopManager::Start() {
  SetOnlyAction(openButton, &ShopManager::OpenShop);
  SetOnlyAction(closeButton, &ShopManager::CloseShop);
  SetOnlyAction(purchaseCloseButton, &ShopManager::ClosePurchasePanel);
  SetOnlyAction(notification_CancelButton, &ShopManager::CloseNotification);
  // The panel's button only asks for confirmation; the purchase itself hangs on the notification's
  // button, which OpenNotification wires.
  SetOnlyAction(purchaseButton, &ShopManager::OpenNotification);
  Show(notificationPopUp, false);
  Show(popUpPurchasePanelUi, false);
  LoadData();
}

// Escape closes one layer per press, topmost first: the notification, then the purchase panel,
// then the shop. Testing them in another order would close a window underneath the one in front.
void ShopManager::LateUpdate() {
  if (!engine::Input::Of(app()).GetKeyDown(engine::Key::Escape)) return;
  auto shown = [](const engine::ObjectRef& ref) {
    auto* object = ref.Get();
    return object && object->activeInHierarchy();
  };
  if (shown(notificationPopUp)) {
    CloseNotification();
  } else if (shown(popUpPurchasePanelUi)) {
    ClosePurchasePanel();
  } else if (shown(shopPanel)) {
    CloseShop();
  }
}

void ShopManager::LoadData() {
  // A newer build replaces one still waiting for the profile.
  StopRoutine(buildRoutine_);
  buildRoutine_ = StartRoutine(LoadItemDataAPI());
}

void ShopManager::LoadItemsData() {
  LoadData();
}

void ShopManager::OpenShop() {
  Open(shopPanel);
  // The empty test comes first because size() - 1 would wrap around on an empty list. With three
  // tabs, an index of 5 focuses tab 2.
  if (!buttonsSwitchShop.empty()) {
    Focus(buttonsSwitchShop[std::clamp<size_t>(selectedIndex, 0, buttonsSwitchShop.size() - 1)]);
  }
}

void ShopManager::CloseShop() {
  CloseNotification();
  Show(popUpPurchasePanelUi, false);
  Show(shopPanel, false);
  // Comes last, since CloseNotification may have put the focus on the purchase button, which is
  // now hidden.
  Focus(openButton);
}

void ShopManager::ClosePurchasePanel() {
  CloseNotification();
  Show(popUpPurchasePanelUi, false);
}

engine::Routine ShopManager::LoadItemDataAPI() {
  // Holds the build back until a profile exists and is loaded, because BuildCards reads the owned
  // items from it.
  engine::Until loaded{[] {
    auto* profile = GameDataManager::Instance();
    return profile && profile->isLoaded;
  }};
  co_await std::move(loaded);
  app().log().Warning("DATA UTEMS LOADED AGAIN");
  BuildCards();
}

std::string ShopManager::GetRarityBg(ItemRarity rarity) const {
  switch (rarity) {
    case ItemRarity::Common:
      return commonCard;
    case ItemRarity::Uncommon:
      return uncommonCard;
    case ItemRarity::Rare:
      return rareCard;
    case ItemRarity::Epic:
      return epicCard;
    case ItemRarity::Legendary:
      return legendaryCard;
  }
  // Reached only by a value outside the enum; the card then gets an empty background name.
  return {};
}

// Replaces the cards under `content` with new ones from the catalogue. Without a profile or a
// `content` object it returns early, leaving the present cards alone and cardBuilds uncounted.
void ShopManager::BuildCards() {
  auto* profile = GameDataManager::Instance();
  if (!profile) return;
  const std::vector<ItemDataProperty> owned = profile->ownedItems;
  const ItemCatalogue& catalogue = ItemCatalogue::Of(app());
  itemsData.clear();
  for (const ItemDataProperty* item : catalogue.GetItemsData()) itemsData.push_back(*item);

  engine::GameObject* parent = content.Get();
  if (!parent) {
    app().log().Error("shop: no content to put the cards under");
    return;
  }
  // The children are gathered first, so that destroying them does not disturb the list being
  // walked.
  std::vector<engine::GameObject*> old;
  for (auto& child : parent->children()) old.push_back(child.get());
  for (engine::GameObject* child : old) {
    // Out of the list at once, so the new cards are the only ones found under it.
    child->SetActive(false);
    child->SetName(child->name() + " (removed)");
    app().Destroy(*child);
  }

  for (ItemDataProperty& item : itemsData) {
    // Such an item stays in itemsData but gets no card.
    if (item.sellInWeb) continue;
    catalogue.InitData(item);
    engine::GameObject* card =
        app().Instantiate(itemContent, engine::Vec3(0.0f), engine::QuatIdentity(), parent);
    if (!card) continue;
    card->SetName(std::string("Card_") + ItemTypeName(item.itemType) + "_" +
                  std::to_string(item.itemId));
    card->SetActive(true);
    auto* panel = card->GetComponent<ShopItemPanel>();
    if (!panel) continue;
    panel->itemId = item.itemId;
    panel->SetPriceCaption(PriceCaption(item.itemPrice));
    panel->priceValue = item.itemPrice;
    panel->SetNameCaption(item.itemName);
    // The caption is the enum's JSON form, so the JSON mapping of ItemRarity decides the word on
    // the card.
    panel->SetRarityCaption(nlohmann::json(item.itemRarity).get<std::string>());
    panel->SetIconPicture(item.itemIcon);
    panel->shopItemType = item.itemType;
    panel->speedValue = item.speedBonus;
    panel->jumpValue = item.jumpBonus;
    panel->itemRarity = item.itemRarity;
    panel->ShowBadge(item.discountProperty.useDiscount, item.discountProperty.Badge());
    panel->cardBg = GetRarityBg(item.itemRarity);
    // Type and id must both match: owning id 3 of one type does not mark id 3 of another as owned.
    panel->owned = std::any_of(owned.begin(), owned.end(), [&](const ItemDataProperty& mine) {
      return mine.itemType == item.itemType && mine.itemId == item.itemId;
    });
    // Last, because it draws from the price, rarity, background and ownership set above.
    panel->LoadData();
  }

  for (size_t i = 0; i < buttonsSwitchShop.size(); ++i) {
    auto* control = ComponentOf<engine::Button>(buttonsSwitchShop[i]);
    if (!control) continue;
    // The tabs outlive a rebuild, so without this each build would add another listener to them.
    control->onClick.RemoveAllListeners();
    engine::Ref<ShopManager> self = RefTo<ShopManager>();
    int index = static_cast<int>(i);
    control->onClick.AddListener([self, index] {
      if (auto* shop = self.Get()) shop->SwitchShop(index);
    });
  }
  // The new cards were all switched on above; this hides those of other kinds and keeps the tab
  // that was selected before the rebuild.
  SwitchShop(selectedIndex);
  ++cardBuilds;
}

// Moves the tab in a straight line over kTabSlideSeconds, from wherever it stands now: a slide
// from x 0 to x 40 is at 20 halfway through. The arguments are taken by value because the routine
// lives on after the caller returns.
engine::Routine ShopManager::Slide(engine::ObjectRef tab, engine::Vec2 to) {
  auto* object = tab.Get();
  auto* rect = object ? object->GetComponent<engine::RectTransform>() : nullptr;
  if (!rect) co_return;
  engine::Vec2 from = rect->anchoredPosition;
  double start = app().time().time();
  for (;;) {
    // The tab may go with the scene while it slides.
    object = tab.Get();
    rect = object ? object->GetComponent<engine::RectTransform>() : nullptr;
    if (!rect) co_return;
    float t =
        std::clamp(static_cast<float>(app().time().time() - start) / kTabSlideSeconds, 0.0f, 1.0f);
    rect->anchoredPosition = from + (to - from) * t;
    // Checked after the position is set, so the last step lands exactly on the target.
    if (t >= 1.0f) co_return;
    co_await engine::NextFrame();
  }
}

engine::Routine ShopManager::Pop(engine::ObjectRef window) {
  double start = app().time().time();
  for (;;) {
    auto* object = window.Get();
    if (!object) co_return;
    float t = std::clamp(static_cast<float>(app().time().time() - start) / kPopSeconds, 0.0f, 1.0f);
    // Fast at first, slowing towards the end: at half the time, 1 - 0.5 * 0.5 gives 0.75 of the
    // growth from kPopFrom to full size.
    float eased = 1.0f - (1.0f - t) * (1.0f - t);
    float scale = kPopFrom + (1.0f - kPopFrom) * eased;
    object->transform().SetLocalScale(engine::Vec3(scale, scale, 1.0f));
    if (t >= 1.0f) co_return;
    co_await engine::NextFrame();
  }
}

// Shows a panel and pops its first child, not the panel itself. A panel that is already on does
// not pop again, and one without children just appears.
void ShopManager::Open(const engine::ObjectRef& panel) {
  auto* object = panel.Get();
  if (!object) return;
  bool wasShown = object->activeSelf();
  object->SetActive(true);
  if (wasShown || object->transform().childCount() == 0) return;
  StartRoutine(Pop(engine::ObjectRef(&object->transform().GetChild(0).gameObject())));
}

// Selects a tab: the previous one slides back, the new one slides out, and the cards of its kind
// are the ones left showing. An index outside the tab list highlights nothing but is still stored
// as the selection.
void ShopManager::SwitchShop(int index) {
  auto firstChild = [this](size_t tab) -> engine::GameObject* {
    auto* object = tab < buttonsSwitchShop.size() ? buttonsSwitchShop[tab].Get() : nullptr;
    if (!object || object->transform().childCount() == 0) return nullptr;
    return &object->transform().GetChild(0).gameObject();
  };
  // A rebuild selects the same tab again; sliding it back here would compete with the slide to
  // selectedPos started below.
  if (shownTab_ >= 0 && shownTab_ != index) {
    if (auto* child = firstChild(static_cast<size_t>(shownTab_))) {
      StartRoutine(Slide(engine::ObjectRef(child), nonSelectedPos));
    }
  }
  for (auto& tab : buttonsSwitchShop) {
    if (auto* image = ComponentOf<engine::Image>(tab)) image->sprite = nonSelectedSwitchShop;
  }
  if (index >= 0 && static_cast<size_t>(index) < buttonsSwitchShop.size()) {
    if (auto* image = ComponentOf<engine::Image>(buttonsSwitchShop[index])) {
      image->sprite = selectedBtSwitchShop;
    }
  }
  selectedIndex = index;
  shownTab_ = index;
  // An index that has no item type hides every card.
  auto kind = indexToItemType.find(index);
  if (auto* parent = content.Get()) {
    for (auto& child : parent->children()) {
      auto* card = child->GetComponent<ShopItemPanel>();
      // Cards replaced by a rebuild can still be in the list until they are destroyed; without
      // this test they could be switched on again.
      if (!card || child->destroying()) continue;
      child->SetActive(kind != indexToItemType.end() && card->shopItemType == kind->second);
    }
  }
  if (index >= 0) {
    if (auto* child = firstChild(static_cast<size_t>(index))) {
      StartRoutine(Slide(engine::ObjectRef(child), selectedPos));
    }
  }
}

// Copies a card into the big card of the purchase panel. Captions, icon and badge are read from
// what the card shows; the rest comes from its fields. The panel opens even if there is no big
// card to fill.
void ShopManager::OpenPurchasePanel(ShopItemPanel& dataItem) {
  Open(popUpPurchasePanelUi);
  ShopItemPanel* big = shopItemPanelPurchase.Get();
  if (!big) return;
  big->itemId = dataItem.itemId;
  big->shopItemType = dataItem.shopItemType;
  big->SetPriceCaption(dataItem.PriceCaption());
  big->priceValue = dataItem.priceValue;
  big->SetNameCaption(dataItem.NameCaption());
  big->SetRarityCaption(dataItem.RarityCaption());
  big->SetIconPicture(dataItem.IconPicture());
  big->ShowBadge(dataItem.BadgeShown(), dataItem.BadgeText());

  engine::GameObject* speedLabel = LabelOf(speedValue_Info);
  engine::GameObject* jumpLabel = LabelOf(jumpValue_Info);
  // A speed of -1 marks an item without stats; a speed of 0 still shows as +0.
  bool stats = dataItem.speedValue != -1;
  if (stats) {
    SetTextOf(speedValue_Info, "+" + std::to_string(dataItem.speedValue));
    SetTextOf(jumpValue_Info, "+" + std::to_string(dataItem.jumpValue));
  }
  // Without stats this label stays on and carries the "No Information" line, while both values and
  // the jump label are hidden.
  if (speedLabel) {
    if (auto* text = speedLabel->GetComponent<engine::Text>()) {
      text->SetText(stats ? "Speed" : "No Information");
    }
  }
  Show(speedValue_Info, stats);
  Show(jumpValue_Info, stats);
  if (jumpLabel) jumpLabel->SetActive(stats);

  big->cardBg = dataItem.cardBg;
  big->owned = dataItem.owned;
  big->itemRarity = dataItem.itemRarity;
  SetUsable(purchaseButton, !dataItem.owned);
  SetCaption(purchaseButton, dataItem.owned ? "OWNED" : "BUY!");
  // Runs once the price, ownership, rarity and background have been copied, because it draws from
  // them.
  big->LoadData();
  // An owned item's buy button has just been disabled, so the focus goes to the close button
  // instead.
  Focus(dataItem.owned ? purchaseCloseButton : purchaseButton);
}

// Sets the window up as a question. ShowMessage uses the same window with one OK button, so the
// cancel button, the caption and the action are set anew each time.
void ShopManager::OpenNotification() {
  Open(notificationPopUp);
  ShopItemPanel* big = shopItemPanelPurchase.Get();
  SetTextOf(notification_Information_Text, ConfirmText(big ? big->PriceCaption() : ""));
  Show(notification_CancelButton, true);
  Show(notification_PurchaseButton, true);
  SetCaption(notification_PurchaseButton, "BUY!");
  SetOnlyAction(notification_PurchaseButton, &ShopManager::BuySkinItem);
  Focus(notification_PurchaseButton);
}

void ShopManager::ShowMessage(const std::string& text) {
  // Hidden first so that Open sees it as closed and plays the pop again, even when the message
  // replaces the question in an open window.
  Show(notificationPopUp, false);
  Open(notificationPopUp);
  Show(notification_CancelButton, false);
  Show(notification_PurchaseButton, true);
  SetCaption(notification_PurchaseButton, "OK!");
  SetOnlyAction(notification_PurchaseButton, &ShopManager::CloseNotification);
  SetTextOf(notification_Information_Text, text);
  Focus(notification_PurchaseButton);
}

void ShopManager::BuySkinItem() {
  auto* profile = GameDataManager::Instance();
  ShopItemPanel* big = shopItemPanelPurchase.Get();
  if (!profile || !big) return;
  // Having exactly the price is enough: 100 coins buy an item for 100, 99 do not. This check saves
  // a request; the backend's answer still decides.
  if (profile->zumCoin < big->priceValue) {
    ShowMessage("Sorry you dont have enough coins :(");
    return;
  }
  // One purchase at a time: the flag stays set from the request until after the reload delay that
  // follows a success.
  if (purchasing) return;
  StartRoutine(PuchaseSkin(big->itemId, big->shopItemType));
}

// Sends the purchase and shows its outcome. Id and type are passed by value, so a change in the
// purchase panel during the wait does not alter what was asked for.
engine::Routine ShopManager::PuchaseSkin(int32_t itemId, ItemType itemType) {
  purchasing = true;
  ShowOverlay(true);
  const char* kind = ItemTypeName(itemType);
  app().log().Warning("Beli item dengan id " + std::to_string(itemId) + " dengan tipe " + kind +
                      "/" + std::to_string(static_cast<int>(itemType)));
  ++purchasesSent;
  engine::HttpHandle request = BackendClient::Of(app()).PostForm(
      kBuyItemPath, {{"item_id", std::to_string(itemId)}, {"item_type", kind}});
  engine::HttpResponse reply = co_await request;
  auto body = HandleReply(app().log(), engine::HttpMethod::Post, reply);
  // Taken down before the result is examined, so that neither a failure nor a success leaves the
  // loading screen up.
  ShowOverlay(false);
  // Three failures are told apart, in this order: the request failed, the body could not be read,
  // or the backend refused. Each clears `purchasing` before leaving, since BuySkinItem would
  // otherwise ignore further attempts.
  if (reply.Failed()) {
    ShowMessage("Purchase Failed :(\n" + FailureDetail(reply));
    purchasing = false;
    co_return;
  }
  if (!body) {
    ShowMessage("Purchase Failed :(\nThe shop's answer could not be read. Try again later.");
    purchasing = false;
    co_return;
  }
  BackendResponse answer = BackendResponse::FromJson(*body);
  if (!answer.success) {
    // Refused: nothing was bought, so nothing shows as owned and the coins stay as they are.
    ShowMessage("Purchase Failed :(" + (answer.message.empty() ? "" : "\n" + answer.message));
    purchasing = false;
    co_return;
  }
  ShowMessage("Purchase Complete! :)");
  if (auto* source = GetComponent<engine::AudioSource>(); source && !purchaseClip.empty()) {
    source->PlayOneShot(purchaseClip);
  }
  // The panel is still filled from before the purchase, so its button is updated by hand; the
  // cards in the list follow with the rebuild.
  SetUsable(purchaseButton, false);
  SetCaption(purchaseButton, "OWNED");
  app().log().Info("Form upload complete!");
  auto* profile = GameDataManager::Instance();
  // Asks for the profile again, since BuildCards takes ownership from it. LoadData follows after a
  // delay and itself waits until the profile counts as loaded.
  if (profile) profile->LoadUserData();
  co_await engine::Seconds{kReloadDelaySeconds};
  LoadData();
  // Looked up again because the profile holder may have gone during the wait.
  if ((profile = GameDataManager::Instance())) profile->itemsPurchased.Invoke();
  purchasing = false;
}

// Hides the window and puts its buttons back to the look of the question. The closing methods also
// call it when no notification is open, so the focus moves to the purchase button only while the
// purchase panel is visible.
void ShopManager::CloseNotification() {
  Show(notificationPopUp, false);
  Show(notification_CancelButton, true);
  Show(notification_PurchaseButton, true);
  SetCaption(notification_PurchaseButton, "BUY!");
  if (auto* panel = popUpPurchasePanelUi.Get(); panel && panel->activeInHierarchy()) {
    Focus(purchaseButton);
  }
}

}  // namespace game
