/*
 * Draws one shop item on a card and reads the shown state back. Captions, icon and badge live in
 * the UI objects themselves, so setters write there and getters read there, while price, ownership
 * and rarity are plain fields that LoadData turns into what is shown. A reference that does not
 * resolve is skipped by the setters and read as empty by the getters.
 */
#include "game/shop/ShopItemPanel.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/match/RefComponent.h"
#include "game/shop/ShopManager.h"

namespace game {

namespace {

std::string TextOf(const engine::ObjectRef& ref) {
  auto* text = ComponentOf<engine::Text>(ref);
  return text ? text->text : std::string();
}

void SetTextOf(const engine::ObjectRef& ref, const std::string& value) {
  if (auto* text = ComponentOf<engine::Text>(ref)) text->SetText(value);
}

void Show(const engine::ObjectRef& ref, bool shown) {
  if (auto* object = ref.Get()) object->SetActive(shown);
}

}  // namespace

std::string ShopItemPanel::PriceCaption() const {
  return TextOf(priceValue_Text);
}
std::string ShopItemPanel::NameCaption() const {
  return TextOf(itemName_Text);
}
std::string ShopItemPanel::RarityCaption() const {
  return TextOf(itemRarity_Text);
}
void ShopItemPanel::SetPriceCaption(const std::string& text) {
  SetTextOf(priceValue_Text, text);
}
void ShopItemPanel::SetNameCaption(const std::string& text) {
  SetTextOf(itemName_Text, text);
}
void ShopItemPanel::SetRarityCaption(const std::string& text) {
  SetTextOf(itemRarity_Text, text);
}

std::string ShopItemPanel::IconPicture() const {
  auto* image = ComponentOf<engine::Image>(itemIcon);
  return image ? image->sprite : std::string();
}

void ShopItemPanel::SetIconPicture(const std::string& picture) {
  if (auto* image = ComponentOf<engine::Image>(itemIcon)) image->sprite = picture;
}

bool ShopItemPanel::BadgeShown() const {
  auto* badge = discountLogo.Get();
  return badge && badge->activeSelf();
}

std::string ShopItemPanel::BadgeText() const {
  auto* badge = discountLogo.Get();
  auto* text = badge ? badge->GetComponentInChildren<engine::Text>(true) : nullptr;
  return text ? text->text : std::string();
}

// Hiding leaves the old label text in place; the next call that shows the badge overwrites it.
void ShopItemPanel::ShowBadge(bool show, const std::string& text) {
  auto* badge = discountLogo.Get();
  if (!badge) return;
  badge->SetActive(show);
  if (!show) return;
  if (auto* label = badge->GetComponentInChildren<engine::Text>(true)) label->SetText(text);
}

// Has to run after the fields are filled, and again after they change. Ownership is tested before
// price, so an owned item priced 0 reads OWNED, not FREE.
void ShopItemPanel::LoadData() {
  shopManager = app().FindObjectOfType<ShopManager>();
  if (auto* picture = gameObject().GetComponent<engine::Image>()) picture->sprite = cardBg;
  if (owned) {
    Show(priceUi, false);
    Show(ownedUI, true);
    SetTextOf(ownedUI, "OWNED");
  } else if (priceValue == 0) {
    Show(priceUi, false);
    Show(ownedUI, true);
    SetTextOf(ownedUI, "FREE");
  } else {
    Show(priceUi, true);
    Show(ownedUI, false);
  }
  Show(bgEffect, itemRarity == ItemRarity::Legendary);
  auto* button = gameObject().GetComponent<engine::Button>();
  // LoadData may run again on the same card; bound_ keeps it from adding a second listener, which
  // would open the panel twice per tap.
  if (!button || bound_) return;
  bound_ = true;
  // The listener resolves this reference at each tap, so a tap does nothing once the card is gone.
  engine::Ref<ShopItemPanel> self = RefTo<ShopItemPanel>();
  button->onClick.AddListener([self] {
    if (auto* card = self.Get()) card->OpenPurchasePanel();
  });
}

void ShopItemPanel::OpenPurchasePanel() {
  // LoadData looks the shop up; when it finds none, the tap has no effect.
  if (shopManager) shopManager->OpenPurchasePanel(*this);
}

}  // namespace game
