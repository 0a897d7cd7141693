/*
 * Converts between an owned item and its textual name, using one table for both directions.
 */
#include "backend/api/ItemName.h"

#include <charconv>
#include <cstdint>

namespace backend {
namespace {

// The position in this table is the item's type number, so reordering it would change what stored
// types mean.
constexpr std::string_view kKinds[] = {"Skin", "Accessory", "Emote", "Animation", "Effect"};

}  // namespace

std::string ItemName(const OwnedItem& item) {
  // A type outside the table is written as "Skin", so such a name parses back as type 0.
  std::string kind = item.type >= 0 && item.type < 5 ? std::string(kKinds[item.type]) : "Skin";
  return kind + "_" + std::to_string(item.id);
}

std::optional<OwnedItem> ParseItemName(std::string_view name) {
  size_t underscore = name.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  std::string_view kind = name.substr(0, underscore);
  std::string_view digits = name.substr(underscore + 1);
  if (digits.empty()) return std::nullopt;
  int32_t id = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The number must fill the rest: "3x" stops early and an id beyond 32 bits reports an error, so
  // both are refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  for (int64_t type = 0; type < 5; ++type) {
    if (kKinds[type] == kind) return OwnedItem{type, id};
  }
  return std::nullopt;
}

}  // namespace backend
