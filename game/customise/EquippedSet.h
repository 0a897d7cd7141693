#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/account/AccountReplies.h"
#include "game/items/AccessoryData.h"
#include "game/items/AnimationData.h"
#include "game/items/EffectData.h"
#include "game/items/EmoteData.h"
#include "game/items/ItemDataProperty.h"
#include "game/items/ItemType.h"
#include "game/items/SkinData.h"

namespace game {

class ItemCatalogue;
class RunTimeManager;

// What a character wears: one skin, at most one accessory, the emotes of the four slots in slot
// order, one idle animation and one walk effect.
struct EquippedSet {
  static constexpr size_t kEmoteSlots = 4;
  static constexpr int32_t kNoAccessory = -1;

  std::shared_ptr<const SkinData> skin;
  std::shared_ptr<const AccessoryData> accessory;
  std::vector<std::shared_ptr<const EmoteData>> emotes;
  std::shared_ptr<const AnimationData> animation;
  std::shared_ptr<const EffectData> effect;

  // The slots' ids in slot order, as the backend's activeEmote field takes them: "7,3,5,0".
  std::string EmoteIds() const;
  // The set becomes the match state's worn items (the emote list a copy).
  void StoreIn(RunTimeManager& match) const;
};

// A profile field the set could not take as it stood: the backend is told the value worn instead.
struct ProfileCorrection {
  ItemType type = ItemType::Skin;
  std::string value;  // decimal id, or the emote ids joined by ","

  bool operator==(const ProfileCorrection&) const = default;
};

struct ResolvedProfile {
  EquippedSet set;
  std::vector<ProfileCorrection> corrections;
};

// A whole decimal 32-bit integer ("12", "-1"); anything else (blank, "12a", "1.5", too large)
// gives nothing.
std::optional<int32_t> ParseItemId(const std::string& text);

// Whether the owned list holds the item (same kind and id).
bool OwnsItem(const std::vector<ItemDataProperty>& owned, ItemType type, int32_t id);

// Turns the profile's equipped-item fields into the set the game wears. Skin, accessory,
// animation and effect: the profile's id when it is a number, owned and in the catalogue;
// otherwise the fall-back (skin 6, no accessory, animation 0, effect 0), and the field is
// corrected on the backend unless it already names the fall-back. Emotes: the profile's ids in
// order (no field: 1,3,5,0), each kept when the catalogue has it and no earlier slot holds it; the
// slots left empty are filled with the default emotes no slot holds, so there are always four,
// and a list that changed so is corrected on the backend.
ResolvedProfile ResolveEquipped(const ProfilePreference& profile,
                                const std::vector<ItemDataProperty>& owned,
                                const ItemCatalogue& catalogue);

// Catalogue look-ups by kind and id; null when the kind has no item of that id.
std::shared_ptr<const SkinData> SkinById(const ItemCatalogue& catalogue, int32_t id);
std::shared_ptr<const AccessoryData> AccessoryById(const ItemCatalogue& catalogue, int32_t id);
std::shared_ptr<const EmoteData> EmoteById(const ItemCatalogue& catalogue, int32_t id);
std::shared_ptr<const AnimationData> AnimationById(const ItemCatalogue& catalogue, int32_t id);
std::shared_ptr<const EffectData> EffectById(const ItemCatalogue& catalogue, int32_t id);

}  // namespace game
