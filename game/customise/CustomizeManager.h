#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/UiMath.h"
#include "game/account/AccountReplies.h"
#include "game/customise/EquippedSet.h"
#include "game/items/ItemDataProperty.h"
#include "game/items/ItemType.h"

namespace engine {
class Animator;
class GameObject;
}  // namespace engine

namespace game {

class CustomizeItemPanel;

// The lobby's customisation screen: cards of the owned items by kind, the equipped set resolved
// from the profile (fall-backs told to the backend), the four emote slots, the idle animation and
// effect previews on the lobby's character, the camera's move to it and back. What is equipped is
// kept in the match state (RunTimeManager), which the spawner dresses the player's character from
// in the next match, and each change is sent to the backend (ActiveItemSender).
class CustomizeManager : public engine::Component {
 public:
  static constexpr float kCameraMoveSeconds = 0.3f;
  static constexpr float kTabSlideSeconds = 0.1f;
  static constexpr float kEffectPreviewSpeed = 1.15f;
  static constexpr const char* kNoneCaption = "None";
  static constexpr const char* kActiveAnimationState = "ActiveAnimation";
  // Screens over the lobby carry this tag while open (the lobby's exit dialog leaves Escape to
  // them).
  static constexpr const char* kModalTag = "Modal";

  void DescribeFields(engine::Fields& f) override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Rebuilds the list (also when the profile holder announces a purchase).
  void LoadItemsData();
  void OpenCostumizePanel();
  void CloseCostumizePanel();
  bool IsOpen() const;
  void SwitchOutfit(int index);
  void SwitchEmoteSlot(int index);
  void SendActiveItem(ItemType type, const std::string& value);
  // A card was tapped: its item is equipped and, when that changed anything, sent.
  void ApplyCard(CustomizeItemPanel& card);
  // Equips a card's item on the preview and in the match state, and marks the card chosen.
  void LoadDataGame(CustomizeItemPanel& card);
  // Puts an emote into the chosen slot; false (and nothing changed) when another slot holds it.
  bool ApplyEmote(const std::shared_ptr<const EmoteData>& data);
  void PlayAnimationPreview(const std::string& controller);
  void ShowEffectPreview(const std::shared_ptr<const EffectData>& data);
  // The equipped set from a profile (with the choices the backend has not answered yet over
  // it): the match state takes it, corrections go to the backend.
  void SetActiveItems(const ProfilePreference& stored);

  // The cards now under contentPanel, in order.
  std::vector<CustomizeItemPanel*> Cards() const;
  bool building() const { return buildRoutine_.Running(); }
  int listBuilds() const { return listBuilds_; }

  // The catalogue as of the last list build.
  std::vector<std::shared_ptr<const SkinData>> skinsData;
  std::vector<std::shared_ptr<const AccessoryData>> accessorysData;
  std::vector<std::shared_ptr<const EmoteData>> emotesData;
  std::vector<std::shared_ptr<const AnimationData>> animsData;
  std::vector<std::shared_ptr<const EffectData>> effectsData;
  std::vector<ItemDataProperty> itemsData;

  // Designer fields.
  std::string itemPanel = "CustomizeItemCard";
  engine::ObjectRef contentPanel;
  engine::Vec3 camDefaultPos{0.0f};
  engine::ObjectRef itemName_Text;
  engine::Vec3 canTargetPos{0.0f};
  engine::ObjectRef customizePanel;
  std::vector<engine::ObjectRef> otherUIs;
  std::vector<engine::ObjectRef> switchOutfitButtons;
  std::string selectedBtSwitchOutfit;
  std::string nonSelectedSwitchOutfit;
  // Tab tints beside the pictures, so a tab reads as chosen without a picture too.
  engine::Color selectedTabColor{0.93f, 0.20f, 0.45f, 1.0f};
  engine::Color nonSelectedTabColor{1.0f, 1.0f, 1.0f, 0.92f};
  engine::Vec2 nonSelectedPos{0.0f};
  engine::Vec2 selectedPos{0.0f};
  std::string legendaryBg;
  std::string epicBg;
  std::string rareBg;
  std::string uncommonBg;
  std::string commonBg;
  std::string nonSelectedIcon;
  engine::ObjectRef emoteSlot;
  engine::ObjectRef openButton;
  engine::ObjectRef closeButton;
  std::string effectPreviewAnim;
  engine::Vec3 targetPlayerPos{0.0f};
  engine::Vec3 targetPlatformPos{0.0f};
  float moveDuration = 0.5f;
  engine::ObjectRef player;
  engine::ObjectRef platform;

  // Run-time state.
  engine::Ref<engine::Animator> anim;
  std::string prevAnim;
  int selectedIndex = 0;
  int selectedEmoteIndex = 0;
  std::map<ItemRarity, std::string> rarityBgMap;
  std::map<int, ItemType> indexToItemType{{0, ItemType::Skin},
                                          {1, ItemType::Accessory},
                                          {2, ItemType::Emote},
                                          {3, ItemType::Animation},
                                          {4, ItemType::Effect}};
  std::vector<std::string> slotEmoteSprites;
  std::vector<engine::Ref<engine::GameObject>> itemEmotes;
  engine::Ref<engine::GameObject> effectPreview;

 private:
  engine::Routine LoadItemDataAPI();
  engine::Routine MoveTo(engine::Ref<engine::GameObject> target, engine::Vec3 to, float seconds);
  engine::Routine SlideTab(engine::Ref<engine::GameObject> tabChild, engine::Vec2 to);
  void ClearCards();
  void BuildCards(const std::vector<ItemDataProperty>& owned);
  CustomizeItemPanel* AddCard();
  void InitData();
  void MarkKindChosen(CustomizeItemPanel& card);
  void UpdateEmoteCardVisibility();
  void RebuildSlotSprites();
  void ShowSlotIcons();
  std::vector<engine::GameObject*> SlotButtons() const;
  void SetNameText(const std::string& text);
  void MoveCamera(engine::Vec3 to);
  class PlayerSkin* PreviewSkin() const;
  std::vector<std::shared_ptr<const EmoteData>>& Slots();
  void BindButtons();

  engine::RoutineHandle buildRoutine_;
  engine::RoutineHandle cameraMove_;
  std::vector<engine::RoutineHandle> tabSlides_;
  std::vector<engine::RoutineHandle> rises_;
  int listBuilds_ = 0;
  int purchasedListener_ = -1;
  // Emote slots when no match state exists (a screen tried out on its own).
  std::vector<std::shared_ptr<const EmoteData>> ownSlots_;
};

}  // namespace game
