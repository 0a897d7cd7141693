#pragma once

#include <cstdint>

#include "engine/ui/JsonEnum.h"

namespace game {

// The five kinds of cosmetic item. The names are also the kinds' folder names
// ("DATA/Skin Data") and the text the backend and the room properties carry.
enum class ItemType : int32_t { Skin = 0, Accessory = 1, Emote = 2, Animation = 3, Effect = 4 };
inline constexpr int kItemTypes = 5;

// Picks the card background in the shop and the customisation screen.
enum class ItemRarity : int32_t { Common = 0, Uncommon = 1, Rare = 2, Epic = 3, Legendary = 4 };

PARTYRUN_JSON_ENUM(ItemType, {{ItemType::Skin, "Skin"},
                              {ItemType::Accessory, "Accessory"},
                              {ItemType::Emote, "Emote"},
                              {ItemType::Animation, "Animation"},
                              {ItemType::Effect, "Effect"}})
PARTYRUN_JSON_ENUM(ItemRarity, {{ItemRarity::Common, "Common"},
                                {ItemRarity::Uncommon, "Uncommon"},
                                {ItemRarity::Rare, "Rare"},
                                {ItemRarity::Epic, "Epic"},
                                {ItemRarity::Legendary, "Legendary"}})

const char* ItemTypeName(ItemType type);
// "DATA/" + kind + " Data": where the records of a kind live under resources.
std::string ItemFolder(ItemType type);

}  // namespace game
