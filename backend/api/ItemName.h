#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/store/UserStore.h"

namespace backend {

// An owned item as the game names it: the kind exactly as its ItemType spells it ("Skin",
// "Accessory", "Emote", "Animation", "Effect"), an underscore, the id in decimal ("Emote_3").
std::string ItemName(const OwnedItem& item);
// Empty for a kind that is not one of the five, or an id that is not a 32-bit decimal.
std::optional<OwnedItem> ParseItemName(std::string_view name);

}  // namespace backend
