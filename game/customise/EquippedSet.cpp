/*
 * Turns the text fields of a profile into catalogue records that can be worn, and collects a
 * correction for fields that had to change. ResolveEquipped drives it: ResolveOne settles the four
 * single-item kinds through ParseItemId, OwnsItem and ById, then the emote list is built slot by
 * slot. Nothing is sent or stored while resolving; the caller receives the set and the
 * corrections, and StoreIn copies a set into the match state as a separate step.
 */
#include "game/customise/EquippedSet.h"

#include <algorithm>
#include <charconv>

#include "engine/core/SplitText.h"
#include "game/items/ItemCatalogue.h"
#include "game/match/RunTimeManager.h"

namespace game {

namespace {

// Linear search in which the first record with the id wins; the list must hold no null pointers.
template <class Record>
std::shared_ptr<const Record> ById(const std::vector<std::shared_ptr<Record>>& records,
                                   int32_t id) {
  for (const auto& record : records) {
    if (record->property.itemId == id) return record;
  }
  return nullptr;
}

// One of the four single-item fields: the profile's id if it can be worn, else the fall-back.
template <class Record>
std::shared_ptr<const Record> ResolveOne(ItemType type, const std::string& field, int32_t fallback,
                                         const std::vector<ItemDataProperty>& owned,
                                         const std::vector<std::shared_ptr<Record>>& records,
                                         std::vector<ProfileCorrection>& corrections) {
  // Suppose the fall-back is 6. A field of "12" that is not owned yields item 6 and the correction
  // "6", while a field of "6" yields item 6 with no correction.
  std::optional<int32_t> id = ParseItemId(field);
  // The fall-back skips the ownership test, so it can be worn without being in the owned list.
  if (id && *id != fallback && OwnsItem(owned, type, *id)) {
    if (auto record = ById(records, *id)) return record;
  }
  // Also reached when an owned id has no catalogue record. A blank or unreadable field has no id
  // and is therefore corrected too.
  if (!id || *id != fallback) corrections.push_back({type, std::to_string(fallback)});
  return ById(records, fallback);
}

}  // namespace

std::string EquippedSet::EmoteIds() const {
  std::string ids;
  for (const auto& emote : emotes) {
    if (!ids.empty()) ids += ',';
    ids += emote ? std::to_string(emote->property.itemId) : std::string();
  }
  return ids;
}

void EquippedSet::StoreIn(RunTimeManager& match) const {
  // All five fields are overwritten, so a null accessory here clears the one worn before.
  match.skinData = skin;
  match.accessoryData = accessory;
  match.emoteData = emotes;
  match.animData = animation;
  match.effectData = effect;
}

std::optional<int32_t> ParseItemId(const std::string& text) {
  int32_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars skips no leading blanks and accepts no plus sign. It stops at the first character
  // that doesn't fit, so comparing end with last is what rejects "12a".
  auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

bool OwnsItem(const std::vector<ItemDataProperty>& owned, ItemType type, int32_t id) {
  return std::any_of(owned.begin(), owned.end(), [&](const ItemDataProperty& item) {
    // The kind is compared as well, so an equal id in another kind does not count as owned.
    return item.itemType == type && item.itemId == id;
  });
}

ResolvedProfile ResolveEquipped(const ProfilePreference& profile,
                                const std::vector<ItemDataProperty>& owned,
                                const ItemCatalogue& catalogue) {
  ResolvedProfile resolved;
  auto& set = resolved.set;
  auto& corrections = resolved.corrections;
  set.skin = ResolveOne(ItemType::Skin, profile.activeSkin, ItemCatalogue::kDefaultSkinId, owned,
                        catalogue.skins(), corrections);
  set.accessory =
      ResolveOne(ItemType::Accessory, profile.activeAccessory, EquippedSet::kNoAccessory, owned,
                 catalogue.accessories(), corrections);
  set.animation =
      ResolveOne(ItemType::Animation, profile.activeAnimation, ItemCatalogue::kDefaultAnimationId,
                 owned, catalogue.animations(), corrections);
  set.effect = ResolveOne(ItemType::Effect, profile.activeEffect, ItemCatalogue::kDefaultEffectId,
                          owned, catalogue.effects(), corrections);

  // Reads through each pointer unchecked, which holds because both loops below add an emote only
  // after ById has found it.
  auto holds = [&](int32_t id) {
    return std::any_of(set.emotes.begin(), set.emotes.end(),
                       [&](const auto& emote) { return emote->property.itemId == id; });
  };
  if (!profile.activeEmote.empty()) {
    // Ownership is not checked for emotes. A skipped piece leaves no gap: later emotes move up a
    // slot.
    for (const std::string& piece : engine::SplitAt(profile.activeEmote, ',')) {
      if (set.emotes.size() == EquippedSet::kEmoteSlots) break;
      std::optional<int32_t> id = ParseItemId(piece);
      if (!id || holds(*id)) continue;
      if (auto emote = ById(catalogue.emotes(), *id)) set.emotes.push_back(emote);
    }
  }
  // With defaults 1,3,5,0, a field of "7,3,3" keeps 7 and 3, then gains 1 and 5, giving "7,3,1,5"
  // if the catalogue has them all.
  for (int32_t id : ItemCatalogue::kDefaultEmoteIds) {
    if (set.emotes.size() == EquippedSet::kEmoteSlots) break;
    if (holds(id)) continue;
    if (auto emote = ById(catalogue.emotes(), id)) set.emotes.push_back(emote);
  }
  // The comparison is on text, so a reordered, shortened or refilled list counts as changed. An
  // empty field takes the defaults without a correction, unlike the single-item fields.
  if (!profile.activeEmote.empty() && set.EmoteIds() != profile.activeEmote) {
    corrections.push_back({ItemType::Emote, set.EmoteIds()});
  }
  return resolved;
}

// ById is local to this file, so these typed look-ups are how other code reaches it.
std::shared_ptr<const SkinData> SkinById(const ItemCatalogue& catalogue, int32_t id) {
  return ById(catalogue.skins(), id);
}
std::shared_ptr<const AccessoryData> AccessoryById(const ItemCatalogue& catalogue, int32_t id) {
  return ById(catalogue.accessories(), id);
}
std::shared_ptr<const EmoteData> EmoteById(const ItemCatalogue& catalogue, int32_t id) {
  return ById(catalogue.emotes(), id);
}
std::shared_ptr<const AnimationData> AnimationById(const ItemCatalogue& catalogue, int32_t id) {
  return ById(catalogue.animations(), id);
}
std::shared_ptr<const EffectData> EffectById(const ItemCatalogue& catalogue, int32_t id) {
  return ById(catalogue.effects(), id);
}

}  // namespace game
