/*
 * Runs the customisation screen and its preview character. LoadItemsData starts a routine that
 * waits for the profile, copies the catalogue, rebuilds the cards, settles what is worn and
 * selects the first tab; a purchase starts it again. A clicked card comes to ApplyCard, which
 * changes the worn set and the preview through LoadDataGame or ApplyEmote and passes the new value
 * to ActiveItemSender. The worn set is kept in RunTimeManager, and `selectedIndex` and
 * `selectedEmoteIndex` say which tab and emote slot are in use.
 */
#include "game/customise/CustomizeManager.h"

#include <algorithm>
#include <utility>

#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/Key.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RefUtil.h"
#include "engine/ui/Text.h"
#include "game/account/GameDataManager.h"
#include "game/customise/ActiveItemSender.h"
#include "game/customise/CustomizeItemPanel.h"
#include "game/customise/DragRotate.h"
#include "game/items/ItemCatalogue.h"
#include "game/items/PlayerSkin.h"
#include "game/match/RunTimeManager.h"

namespace game {

namespace {

// Returns null when no record has the id. LoadDataGame relies on that for the "None" card, whose
// id stands for no accessory.
template <class Record>
std::shared_ptr<const Record> FindById(const std::vector<std::shared_ptr<const Record>>& records,
                                       int32_t id) {
  for (const auto& record : records) {
    if (record->property.itemId == id) return record;
  }
  return nullptr;
}

// Makes a new list of read-only pointers; the records themselves stay shared with the catalogue.
template <class Record>
std::vector<std::shared_ptr<const Record>> Copy(const std::vector<std::shared_ptr<Record>>& in) {
  return {in.begin(), in.end()};
}

// "Icons/Emote/Emote_Cheer_Icon" → "Emote_Cheer": the picture's name without "_Icon".
std::string SlotSpriteOfIcon(const std::string& iconPath) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is kept.
  std::string name = iconPath.substr(iconPath.find_last_of('/') + 1);
  const std::string suffix = "_Icon";
  // The length is checked first, since the subtraction below would wrap for a name shorter than
  // the suffix.
  if (name.size() >= suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.erase(name.size() - suffix.size());
  }
  return name;
}

// Must give the same text as SlotSpriteOfIcon gives for the emote's card, because
// UpdateEmoteCardVisibility compares the two. An item named "Cheer" gives "Emote_Cheer".
std::string SlotSprite(const EmoteData& emote) {
  return "Emote_" + emote.property.itemName;
}

// Accepts a null object, so lookups can be chained without a check at each step.
engine::GameObject* ChildAt(engine::GameObject* object, size_t index) {
  if (!object || index >= object->children().size()) return nullptr;
  return object->children()[index].get();
}

}  // namespace

void CustomizeManager::DescribeFields(engine::Fields& f) {
  f("itemPanel", itemPanel)("contentPanel", contentPanel)("camDefaultPos", camDefaultPos)(
      "itemName_Text", itemName_Text)("canTargetPos", canTargetPos)(
      "customizePanel", customizePanel)("otherUIs", otherUIs)(
      "switchOutfitButtons", switchOutfitButtons)("selectedBtSwitchOutfit", selectedBtSwitchOutfit)(
      "nonSelectedSwitchOutfit", nonSelectedSwitchOutfit)("selectedTabColor", selectedTabColor)(
      "nonSelectedTabColor", nonSelectedTabColor)("nonSelectedPos", nonSelectedPos)(
      "selectedPos", selectedPos)("legendaryBg", legendaryBg)("epicBg", epicBg)("rareBg", rareBg)(
      "uncommonBg", uncommonBg)("commonBg", commonBg)("nonSelectedIcon", nonSelectedIcon)(
      "emoteSlot", emoteSlot)("openButton", openButton)("closeButton", closeButton)(
      "effectPreviewAnim", effectPreviewAnim)("targetPlayerPos", targetPlayerPos)(
      "targetPlatformPos", targetPlatformPos)("moveDuration", moveDuration)("player", player)(
      "platform", platform);
}

// The rarity map and the preview's animator have to be ready before LoadItemsData, whose routine
// uses both.
void CustomizeManager::Start() {
  rarityBgMap = {{ItemRarity::Legendary, legendaryBg},
                 {ItemRarity::Epic, epicBg},
                 {ItemRarity::Rare, rareBg},
                 {ItemRarity::Uncommon, uncommonBg},
                 {ItemRarity::Common, commonBg}};
  if (auto* preview = player.Get()) {
    if (auto* animator = preview->GetComponentInChildren<engine::Animator>(true)) {
      anim = animator->RefTo<engine::Animator>();
      // The controller from before any preview; SwitchOutfit goes back to it on tabs that have no
      // animation of their own to show.
      prevAnim = animator->controller;
    }
    if (!preview->GetComponent<DragRotate>()) preview->AddComponent<DragRotate>();
  }
  BindButtons();
  if (auto* profile = GameDataManager::Instance()) {
    engine::Ref<CustomizeManager> self = RefTo<CustomizeManager>();
    // The id is kept so that OnDestroy can take the listener off again.
    purchasedListener_ = profile->itemsPurchased.AddListener([self] {
      if (auto* manager = self.Get()) manager->LoadItemsData();
    });
  }
  LoadItemsData();
}

// A negative id counts as nothing registered.
void CustomizeManager::OnDestroy() {
  if (auto* profile = GameDataManager::Instance(); profile && purchasedListener_ >= 0) {
    profile->itemsPurchased.RemoveListener(purchasedListener_);
  }
}

void CustomizeManager::BindButtons() {
  engine::Ref<CustomizeManager> self = RefTo<CustomizeManager>();
  // Connects one button to one operation. The listener keeps a Ref to the manager and its own copy
  // of the operation, so a click after the manager is gone is ignored, and a reference without a
  // Button is skipped.
  auto bind = [&](const engine::ObjectRef& ref, auto operation) {
    if (auto* button = engine::ComponentOn<engine::Button>(ref)) {
      button->onClick.AddListener([self, operation] {
        if (auto* manager = self.Get()) operation(*manager);
      });
    }
  };
  bind(openButton, [](CustomizeManager& m) { m.OpenCostumizePanel(); });
  bind(closeButton, [](CustomizeManager& m) { m.CloseCostumizePanel(); });
  for (size_t i = 0; i < switchOutfitButtons.size(); ++i) {
    // A copy per pass, so each listener keeps its own index and not the loop's final one.
    int index = static_cast<int>(i);
    bind(switchOutfitButtons[i], [index](CustomizeManager& m) { m.SwitchOutfit(index); });
  }
  std::vector<engine::GameObject*> slots = SlotButtons();
  for (size_t i = 0; i < slots.size(); ++i) {
    int index = static_cast<int>(i);
    bind(engine::ObjectRef(slots[i]), [index](CustomizeManager& m) { m.SwitchEmoteSlot(index); });
  }
}

void CustomizeManager::Update() {
  if (IsOpen() && engine::Input::Of(app()).GetKeyDown(engine::Key::Escape)) CloseCostumizePanel();
  // Nothing to dress while the lobby's character is away (in a room), and no way in while
  // another screen is over the lobby.
  if (auto* open = openButton.Get()) {
    auto* preview = player.Get();
    bool shown =
        !IsOpen() && (!preview || preview->activeInHierarchy()) && !app().FindWithTag(kModalTag);
    // SetActive is called on a change and not every frame.
    if (open->activeSelf() != shown) open->SetActive(shown);
  }
}

// Replaces a build that is still waiting for the profile, so several requests made before it loads
// end in one build.
void CustomizeManager::LoadItemsData() {
  if (buildRoutine_.Running()) StopRoutine(buildRoutine_);
  buildRoutine_ = StartRoutine(LoadItemDataAPI());
}

// The order matters: old cards go before new ones are built, and SetActiveItems settles the worn
// set before InitData looks for the cards that match it.
engine::Routine CustomizeManager::LoadItemDataAPI() {
  co_await engine::Until{[this] {
    auto* profile = GameDataManager::Instance();
    return profile && profile->isLoaded;
  }};
  auto* profile = GameDataManager::Instance();
  // A copy of the owned list, so the build works on one fixed list.
  std::vector<ItemDataProperty> owned = profile->ownedItems;
  ClearCards();
  const ItemCatalogue& catalogue = ItemCatalogue::Of(app());
  skinsData = Copy(catalogue.skins());
  accessorysData = Copy(catalogue.accessories());
  emotesData = Copy(catalogue.emotes());
  animsData = Copy(catalogue.animations());
  effectsData = Copy(catalogue.effects());
  itemsData.clear();
  for (const ItemDataProperty* item : catalogue.GetItemsData()) itemsData.push_back(*item);
  BuildCards(owned);
  // With no profile data an empty preference is resolved instead.
  SetActiveItems(profile->profileData ? profile->profileData->data : ProfilePreference{});
  InitData();
  ++listBuilds_;
}

void CustomizeManager::ClearCards() {
  // These references point at the cards about to be destroyed; BuildCards fills the list again.
  itemEmotes.clear();
  auto* content = contentPanel.Get();
  if (!content) return;
  for (const auto& child : content->children()) {
    // Out of the list at once, gone at the end of the frame.
    child->SetActive(false);
    // Destruction waits for the end of the frame, so the list of children can be walked while its
    // members are destroyed.
    app().Destroy(*child);
  }
}

// Makes an empty card under the content panel and links it to this manager. Returns null when
// there is no panel or the template has no CustomizeItemPanel, and BuildCards stops then.
CustomizeItemPanel* CustomizeManager::AddCard() {
  auto* content = contentPanel.Get();
  if (!content) return nullptr;
  engine::GameObject* object =
      app().Instantiate(itemPanel, engine::Vec3(0.0f), engine::QuatIdentity(), content);
  auto* card = object ? object->GetComponent<CustomizeItemPanel>() : nullptr;
  if (!card) {
    app().log().Error("CustomizeManager: the card template \"" + itemPanel +
                      "\" has no CustomizeItemPanel");
    return nullptr;
  }
  object->SetActive(true);
  card->itemName_Text = itemName_Text;
  card->manager = RefTo<CustomizeManager>();
  return card;
}

// Makes a card for each catalogue item the player owns, in catalogue order, and puts the "None"
// accessory last.
void CustomizeManager::BuildCards(const std::vector<ItemDataProperty>& owned) {
  for (const ItemDataProperty& item : itemsData) {
    if (!OwnsItem(owned, item.itemType, item.itemId)) continue;
    CustomizeItemPanel* card = AddCard();
    if (!card) return;
    auto background = rarityBgMap.find(item.itemRarity);
    // An item whose rarity is not in the map keeps the template's background.
    if (background != rarityBgMap.end()) {
      if (auto* image = card->background()) image->sprite = background->second;
    }
    if (auto* icon = card->icon()) icon->sprite = item.itemIcon;
    // Named as the owned list names the item ("Skin_3"), so a script can find its card.
    card->gameObject().SetName(std::string(ItemTypeName(item.itemType)) + "_" +
                               std::to_string(item.itemId));
    card->itemId = item.itemId;
    card->itemName = item.itemName;
    card->itemType = item.itemType;
    card->itemRarity = item.itemRarity;
    if (item.itemType == ItemType::Emote) itemEmotes.push_back(card->gameObject().ref());
  }
  CustomizeItemPanel* none = AddCard();
  if (!none) return;
  if (auto* image = none->background()) image->sprite = commonBg;
  // Zero alpha hides the icon, since this card shows its caption in its place.
  if (auto* icon = none->icon()) icon->color.w = 0.0f;
  if (auto* caption = none->caption()) {
    caption->text = kNoneCaption;
    caption->gameObject().SetActive(true);
  }
  none->gameObject().SetName(kNoneCaption);
  // The id that no accessory record should carry: InitData looks for it when nothing is worn, and
  // it is sent to the backend when the card is clicked.
  none->itemId = EquippedSet::kNoAccessory;
  none->itemName = kNoneCaption;
  none->itemType = ItemType::Accessory;
}

std::vector<CustomizeItemPanel*> CustomizeManager::Cards() const {
  std::vector<CustomizeItemPanel*> cards;
  auto* content = contentPanel.Get();
  if (!content) return cards;
  for (const auto& child : content->children()) {
    // After ClearCards the old cards stay children until the end of the frame; without this check
    // they would be mixed with the new ones.
    if (child->destroying()) continue;
    if (auto* card = child->GetComponent<CustomizeItemPanel>()) cards.push_back(card);
  }
  return cards;
}

// Works out what is worn from the stored profile, the owned items and the catalogue, and stores
// the result for the match and the preview.
void CustomizeManager::SetActiveItems(const ProfilePreference& stored) {
  auto* holder = GameDataManager::Instance();
  static const std::vector<ItemDataProperty> kNothing;
  // A choice the backend has not answered yet is newer than any profile read meanwhile (the
  // profile reloaded after a match while a change was still being retried).
  ProfilePreference profile = stored;
  const ActiveItemSender& sender = ActiveItemSender::Of(app());
  // Example: the profile read says skin "2" while "7" is still being sent; "7" replaces it here,
  // so the reload does not undo the choice.
  auto newer = [&](ItemType type, std::string& field) {
    if (const auto& value = sender.Unsettled(type)) field = *value;
  };
  newer(ItemType::Skin, profile.activeSkin);
  newer(ItemType::Accessory, profile.activeAccessory);
  newer(ItemType::Emote, profile.activeEmote);
  newer(ItemType::Animation, profile.activeAnimation);
  newer(ItemType::Effect, profile.activeEffect);
  ResolvedProfile resolved =
      ResolveEquipped(profile, holder ? holder->ownedItems : kNothing, ItemCatalogue::Of(app()));
  if (auto* match = RunTimeManager::Instance()) {
    resolved.set.StoreIn(*match);
  } else {
    // Without a RunTimeManager just the emote slots are kept here, since Slots falls back to them.
    ownSlots_ = resolved.set.emotes;
  }
  for (const ProfileCorrection& correction : resolved.corrections) {
    app().log().Info("profile: " + ActiveItemSender::FieldName(correction.type) +
                     " cannot be worn as it is; " + correction.value + " is sent instead");
    // Sends the replacement value, so the backend's record comes to match what is worn.
    SendActiveItem(correction.type, correction.value);
  }
  if (auto* skin = PreviewSkin()) {
    // These lines set the records without redrawing; ApplySkin is called when LoadDataGame handles
    // a skin or accessory card.
    skin->mySkinData = resolved.set.skin;
    skin->myAccessoryData = resolved.set.accessory;
    skin->myEffectData = resolved.set.effect;
  }
}

// Returns a reference to the list in use, so ApplyEmote writes straight into the worn set.
std::vector<std::shared_ptr<const EmoteData>>& CustomizeManager::Slots() {
  if (auto* match = RunTimeManager::Instance()) return match->emoteData;
  return ownSlots_;
}

// Brings the new cards, the preview and the tabs in line with the worn set after a build.
void CustomizeManager::InitData() {
  auto* match = RunTimeManager::Instance();
  auto cards = Cards();
  if (match && !match->skinData && !cards.empty()) {
    // With no skin set the first card is applied as if clicked, which also sends its value to the
    // backend.
    cards.front()->ApplyData();
  } else if (match) {
    auto matches = [&](const CustomizeItemPanel& card) {
      auto same = [&](const auto& record, ItemType type) {
        // Kind and id must both agree, and a kind with nothing worn matches no card.
        return card.itemType == type && record && record->property.itemId == card.itemId;
      };
      // Wearing no accessory is itself a choice, shown by marking the "None" card.
      if (card.itemType == ItemType::Accessory && !match->accessoryData) {
        return card.itemId == EquippedSet::kNoAccessory;
      }
      return same(match->skinData, ItemType::Skin) ||
             same(match->accessoryData, ItemType::Accessory) ||
             same(match->animData, ItemType::Animation) ||
             same(match->effectData, ItemType::Effect);
    };
    for (CustomizeItemPanel* card : cards) {
      // LoadDataGame and not ApplyCard: what is already worn is shown and marked without being
      // sent again.
      if (matches(*card)) LoadDataGame(*card);
    }
  }
  // A rise left from an earlier build would otherwise keep setting positions against the new one.
  for (auto& rise : rises_) StopRoutine(rise);
  rises_.clear();
  if (auto* preview = player.Get()) {
    rises_.push_back(StartRoutine(MoveTo(preview->ref(), targetPlayerPos, moveDuration)));
  }
  if (auto* stand = platform.Get()) {
    rises_.push_back(StartRoutine(MoveTo(stand->ref(), targetPlatformPos, moveDuration)));
  }
  SwitchOutfit(0);
  // Also collects the new emote cards and hides those whose emote already sits in a slot.
  SwitchEmoteSlot(0);
}

PlayerSkin* CustomizeManager::PreviewSkin() const {
  auto* preview = player.Get();
  return preview ? preview->GetComponent<PlayerSkin>() : nullptr;
}

// Handles a click on a card. An emote that ApplyEmote turns down is neither marked nor sent; other
// kinds are shown first and sent afterwards.
void CustomizeManager::ApplyCard(CustomizeItemPanel& card) {
  if (card.itemType == ItemType::Emote) {
    auto emote = FindById(emotesData, card.itemId);
    if (!emote || !ApplyEmote(emote)) return;
    MarkKindChosen(card);
    // A temporary set, used for its EmoteIds formatting: the backend gets the whole list of slots
    // and not just the emote that changed.
    EquippedSet slots;
    slots.emotes = Slots();
    SendActiveItem(ItemType::Emote, slots.EmoteIds());
    return;
  }
  LoadDataGame(card);
  SendActiveItem(card.itemType, std::to_string(card.itemId));
}

// Puts the card's item on the match and the preview, whichever of them exist, and marks the card.
// Sends nothing. Except for accessories, an id with no record leaves everything as it was.
void CustomizeManager::LoadDataGame(CustomizeItemPanel& card) {
  auto* match = RunTimeManager::Instance();
  PlayerSkin* skin = PreviewSkin();
  switch (card.itemType) {
    case ItemType::Skin: {
      auto record = FindById(skinsData, card.itemId);
      if (!record) return;
      if (match) match->skinData = record;
      if (skin) {
        skin->mySkinData = record;
        skin->ApplySkin();
      }
      break;
    }
    case ItemType::Accessory: {
      // Null is a valid result here: it takes the accessory off, as the "None" card does.
      auto record = FindById(accessorysData, card.itemId);
      if (match) match->accessoryData = record;
      if (skin) {
        skin->myAccessoryData = record;
        skin->ApplySkin();
      }
      break;
    }
    case ItemType::Emote: {
      auto record = FindById(emotesData, card.itemId);
      if (!record) return;
      ApplyEmote(record);
      break;
    }
    case ItemType::Animation: {
      auto record = FindById(animsData, card.itemId);
      if (!record) return;
      if (match) match->animData = record;
      PlayAnimationPreview(record->animClip);
      break;
    }
    case ItemType::Effect: {
      auto record = FindById(effectsData, card.itemId);
      if (!record) return;
      if (match) match->effectData = record;
      if (skin) skin->myEffectData = record;
      ShowEffectPreview(record);
      break;
    }
  }
  MarkKindChosen(card);
}

// Marks one card per kind. All cards of the kind are cleared first and `card` is marked last,
// because it is among those cleared.
void CustomizeManager::MarkKindChosen(CustomizeItemPanel& card) {
  for (CustomizeItemPanel* other : Cards()) {
    if (other->itemType == card.itemType) other->MarkChosen(false);
  }
  SetNameText(card.itemName);
  card.MarkChosen(true);
}

// Puts the emote into the selected slot. Returns false, with nothing changed, when no slot is
// selected or the emote is already in any slot. With emotes 4 and 9 in slots 0 and 1 and slot 1
// selected, 4 and 9 are refused, while 6 replaces 9.
bool CustomizeManager::ApplyEmote(const std::shared_ptr<const EmoteData>& data) {
  auto& slots = Slots();
  if (selectedEmoteIndex < 0) return false;
  size_t chosen = static_cast<size_t>(selectedEmoteIndex);
  for (size_t i = 0; i < slots.size(); ++i) {
    // The same emote in two slots would play one emote twice and leave another out.
    if (i != chosen && slots[i] && slots[i]->property.itemId == data->property.itemId) {
      return false;
    }
  }
  if (chosen < slots.size() && slots[chosen] &&
      slots[chosen]->property.itemId == data->property.itemId) {
    return false;
  }
  // Grows the list up to the chosen slot: choosing slot 3 when there are 2 slots makes 4, with
  // slot 2 left empty.
  if (slots.size() <= chosen) slots.resize(chosen + 1);
  slots[chosen] = data;
  if (slotEmoteSprites.size() <= chosen) slotEmoteSprites.resize(chosen + 1);
  // Updated before UpdateEmoteCardVisibility, which reads this list to hide the card just used.
  slotEmoteSprites[chosen] = SlotSprite(*data);
  ShowSlotIcons();
  UpdateEmoteCardVisibility();
  return true;
}

// Shows the emote cards on the tab with index 2 and hides those whose emote is in a slot, so that
// an emote cannot be picked twice.
void CustomizeManager::UpdateEmoteCardVisibility() {
  for (const auto& ref : itemEmotes) {
    engine::GameObject* card = ref.Get();
    if (!card) continue;
    card->SetActive(selectedIndex == 2);
    auto* panel = card->GetComponent<CustomizeItemPanel>();
    auto* icon = panel ? panel->icon() : nullptr;
    if (!icon) continue;
    // Compared by picture name: the card's "Icons/Emote/Emote_Cheer_Icon" becomes "Emote_Cheer",
    // the form SlotSprite gives for the slots.
    std::string name = SlotSpriteOfIcon(icon->sprite);
    if (std::find(slotEmoteSprites.begin(), slotEmoteSprites.end(), name) !=
        slotEmoteSprites.end()) {
      card->SetActive(false);
    }
  }
}

// The buttons are the children of the slot bar's first child, in slot order. The list is empty
// when the bar or that child is absent.
std::vector<engine::GameObject*> CustomizeManager::SlotButtons() const {
  std::vector<engine::GameObject*> slots;
  engine::GameObject* bar = ChildAt(emoteSlot.Get(), 0);
  if (!bar) return slots;
  for (const auto& child : bar->children()) slots.push_back(child.get());
  return slots;
}

void CustomizeManager::RebuildSlotSprites() {
  slotEmoteSprites.clear();
  // An empty slot adds an empty string, so positions in this list stay the same as slot numbers.
  for (const auto& emote : Slots()) slotEmoteSprites.push_back(emote ? SlotSprite(*emote) : "");
  itemEmotes.clear();
  for (CustomizeItemPanel* card : Cards()) {
    if (card->itemType == ItemType::Emote) itemEmotes.push_back(card->gameObject().ref());
  }
}

void CustomizeManager::ShowSlotIcons() {
  const auto& slots = Slots();
  std::vector<engine::GameObject*> buttons = SlotButtons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto* icon = ChildAt(buttons[i], 0);
    auto* image = icon ? icon->GetComponent<engine::Image>() : nullptr;
    if (!image) continue;
    // A button beyond the end of the slot list counts as an empty slot, and zero alpha then hides
    // its image.
    bool filled = i < slots.size() && slots[i];
    image->sprite = filled ? slots[i]->icon : std::string();
    image->color.w = filled ? 1.0f : 0.0f;
  }
}

// Selects the slot that the next emote card will fill. In each slot button child 0 is the icon and
// child 1 the highlight.
void CustomizeManager::SwitchEmoteSlot(int index) {
  selectedEmoteIndex = index;
  std::vector<engine::GameObject*> buttons = SlotButtons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (auto* highlight = ChildAt(buttons[i], 1)) {
      highlight->SetActive(static_cast<int>(i) == index);
    }
  }
  const auto& slots = Slots();
  // The range is checked before the access, because the slot list can be shorter than the row of
  // buttons.
  if (index >= 0 && static_cast<size_t>(index) < slots.size() && slots[index]) {
    SetNameText(slots[index]->property.itemName);
  } else {
    SetNameText("");
  }
  RebuildSlotSprites();
  UpdateEmoteCardVisibility();
}

// Changes the tab: tab pictures, preview, visible cards and item name all follow the new kind. An
// index without a kind changes nothing.
void CustomizeManager::SwitchOutfit(int index) {
  auto kind = indexToItemType.find(index);
  if (kind == indexToItemType.end()) return;
  ItemType type = kind->second;
  for (size_t i = 0; i < switchOutfitButtons.size(); ++i) {
    auto* tab = engine::ComponentOn<engine::Image>(switchOutfitButtons[i]);
    if (!tab) continue;
    // Still the old tab, as `selectedIndex` is set after this loop. Going from tab 0 to tab 2
    // slides tab 0 back; choosing tab 0 again slides nothing back.
    bool wasChosen = static_cast<int>(i) == selectedIndex;
    if (wasChosen && static_cast<int>(i) != index) {
      if (auto* child = ChildAt(switchOutfitButtons[i].Get(), 0)) {
        tabSlides_.push_back(StartRoutine(SlideTab(child->ref(), nonSelectedPos)));
      }
    }
    tab->sprite = nonSelectedSwitchOutfit;
    tab->color = nonSelectedTabColor;
  }
  if (static_cast<size_t>(index) < switchOutfitButtons.size()) {
    if (auto* tab = engine::ComponentOn<engine::Image>(switchOutfitButtons[index])) {
      tab->sprite = selectedBtSwitchOutfit;
      tab->color = selectedTabColor;
    }
  }
  // Set before the switch below, because SwitchEmoteSlot leads to UpdateEmoteCardVisibility, which
  // reads it.
  selectedIndex = index;

  auto* match = RunTimeManager::Instance();
  if (type == ItemType::Animation && match && match->animData) {
    PlayAnimationPreview(match->animData->animClip);
  } else if (type == ItemType::Effect && !effectPreviewAnim.empty()) {
    PlayAnimationPreview(effectPreviewAnim);
  } else {
    PlayAnimationPreview(prevAnim);
  }
  if (auto* animator = anim.Get()) {
    // Set on each change, so the effect tab's speed does not stay on for the other tabs.
    animator->speed = type == ItemType::Effect ? kEffectPreviewSpeed : 1.0f;
  }
  // Null on the other tabs, which removes an effect left from the effect tab.
  ShowEffectPreview(type == ItemType::Effect && match ? match->effectData : nullptr);

  // Comes before SwitchEmoteSlot, which hides the emote cards in use; the other way round this
  // line would show them again.
  for (CustomizeItemPanel* card : Cards()) card->gameObject().SetActive(card->itemType == type);
  auto* bar = emoteSlot.Get();
  if (bar) bar->SetActive(type == ItemType::Emote);
  switch (type) {
    case ItemType::Skin:
      SetNameText(match && match->skinData ? match->skinData->property.itemName : "");
      break;
    case ItemType::Accessory:
      SetNameText(match && match->accessoryData ? match->accessoryData->property.itemName
                                                : kNoneCaption);
      break;
    case ItemType::Emote:
      ShowSlotIcons();
      SwitchEmoteSlot(0);
      break;
    case ItemType::Animation:
      SetNameText(match && match->animData ? match->animData->property.itemName : "");
      break;
    case ItemType::Effect:
      SetNameText(match && match->effectData ? match->effectData->property.itemName : "");
      break;
  }
  if (static_cast<size_t>(index) < switchOutfitButtons.size()) {
    if (auto* child = ChildAt(switchOutfitButtons[index].Get(), 0)) {
      tabSlides_.push_back(StartRoutine(SlideTab(child->ref(), selectedPos)));
    }
  }
  // Drops the handles of finished slides, so the list does not grow with every change of tab.
  std::erase_if(tabSlides_, [](const engine::RoutineHandle& h) { return !h.Running(); });
}

// Shows a controller on the preview character; an empty name leaves the current one running.
void CustomizeManager::PlayAnimationPreview(const std::string& controller) {
  auto* animator = anim.Get();
  if (!animator || controller.empty()) return;
  if (animator->controller != controller) animator->SetController(controller);
  animator->controller = controller;
  // The original controller is left to start by itself; the active state is played for the others,
  // even when the controller is already set, as when a card is applied on its own tab.
  if (controller != prevAnim) animator->Play(kActiveAnimationState);
}

// Replaces the effect shown under the first child of the animator's object; null data just removes
// it.
void CustomizeManager::ShowEffectPreview(const std::shared_ptr<const EffectData>& data) {
  auto* animator = anim.Get();
  engine::GameObject* under = animator ? ChildAt(&animator->gameObject(), 0) : nullptr;
  if (!under) return;
  if (auto* old = effectPreview.Get()) {
    // Other children with the same name go too, so no second copy of the effect stays behind.
    const std::string name = old->name();
    for (const auto& child : under->children()) {
      if (child.get() != old && child->name() == name) app().Destroy(*child);
    }
    app().Destroy(*old);
  }
  // Cleared before the returns below, so it does not point at the destroyed effect.
  effectPreview = {};
  if (!data) return;
  engine::GameObject* created =
      app().Instantiate(data->effectPrefab, data->pos, engine::Euler(data->rot), under);
  if (!created) return;
  // The name lets the next call recognise copies of this effect.
  created->SetName(data->property.itemName);
  created->SetActive(true);
  effectPreview = created->ref();
}

void CustomizeManager::SetNameText(const std::string& text) {
  if (auto* label = engine::ComponentOn<engine::Text>(itemName_Text)) label->SetText(text);
}

void CustomizeManager::SendActiveItem(ItemType type, const std::string& value) {
  ActiveItemSender::Of(app()).Send(type, value);
}

// The panel's own active flag is the record of being open; no separate state has to be kept in
// step.
bool CustomizeManager::IsOpen() const {
  auto* panel = customizePanel.Get();
  return panel && panel->activeSelf();
}

void CustomizeManager::OpenCostumizePanel() {
  MoveCamera(canTargetPos);
  if (auto* panel = customizePanel.Get()) panel->SetActive(true);
  for (const auto& other : otherUIs) {
    if (auto* object = other.Get()) object->SetActive(false);
  }
  SwitchOutfit(0);
}

void CustomizeManager::CloseCostumizePanel() {
  MoveCamera(camDefaultPos);
  if (auto* panel = customizePanel.Get()) panel->SetActive(false);
  // Choosing the first tab again resets the preview's controller, speed and effect, so the lobby
  // does not keep the last tab's preview.
  SwitchOutfit(0);
  for (const auto& other : otherUIs) {
    if (auto* object = other.Get()) object->SetActive(true);
  }
}

void CustomizeManager::MoveCamera(engine::Vec3 to) {
  engine::GameObject* camera = app().FindWithTag("MainCamera");
  if (!camera) return;
  // Two moves at once would both set the camera's position each frame. The new one starts from
  // wherever the camera is, so closing halfway through the opening move turns back smoothly.
  if (cameraMove_.Running()) StopRoutine(cameraMove_);
  cameraMove_ = StartRoutine(MoveTo(camera->ref(), to, kCameraMoveSeconds));
}

// Straight from where the object is to `to`: each frame the position for the time so far, then
// the frame's time added; the last step lands exactly on `to`.
engine::Routine CustomizeManager::MoveTo(engine::Ref<engine::GameObject> target, engine::Vec3 to,
                                         float seconds) {
  engine::GameObject* object = target.Get();
  if (!object) co_return;
  engine::Vec3 from = object->transform().position();
  float elapsed = 0.0f;
  // A duration of zero skips the loop, and with it the division, and goes straight to the end
  // position.
  while (elapsed < seconds) {
    // Looked up again after each wait, since the object may have been destroyed in the meantime.
    object = target.Get();
    if (!object) co_return;
    // For a move of 2 seconds, 0.5 seconds gone gives t = 0.25, a quarter of the way.
    float t = std::clamp(elapsed / seconds, 0.0f, 1.0f);
    object->transform().SetPosition(from + (to - from) * t);
    elapsed += static_cast<float>(app().time().deltaTime());
    co_await engine::NextFrame{};
  }
  if ((object = target.Get())) object->transform().SetPosition(to);
}

// Like MoveTo, but on a RectTransform's anchored position, and with the frame's time added before
// the step, so the tab already moves in the first frame.
engine::Routine CustomizeManager::SlideTab(engine::Ref<engine::GameObject> tabChild,
                                           engine::Vec2 to) {
  // Fetches the transform anew at each use, so no pointer is held across a wait.
  auto rect = [&]() -> engine::RectTransform* {
    engine::GameObject* object = tabChild.Get();
    return object ? object->GetComponent<engine::RectTransform>() : nullptr;
  };
  if (!rect()) co_return;
  engine::Vec2 from = rect()->anchoredPosition;
  float elapsed = 0.0f;
  while (elapsed < kTabSlideSeconds) {
    elapsed += static_cast<float>(app().time().deltaTime());
    float t = std::clamp(elapsed / kTabSlideSeconds, 0.0f, 1.0f);
    if (!rect()) co_return;
    rect()->anchoredPosition = from + (to - from) * t;
    co_await engine::NextFrame{};
  }
  // The loop's last step already reaches `to`; this also covers a slide time that leaves the loop
  // without a pass.
  if (rect()) rect()->anchoredPosition = to;
}

}  // namespace game
