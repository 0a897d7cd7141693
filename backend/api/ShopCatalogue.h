#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backend {

// What the backend prices a purchase from: the `property` of every item record the game ships
// ("<Kind> Data/<itemName>.json" under the item data folder). The records are read with the
// game's rules for what the backend needs: a record whose name is not its file's, whose kind is
// not its folder's, whose price is negative or whose id another record of its kind took first
// (in file order) stays out, so the backend never sells what the game's catalogue leaves out.
struct ShopItem {
  int64_t type = 0;  // the ItemType number
  int32_t id = 0;
  int32_t price = 0;       // in premium coins
  bool sellInWeb = false;  // sold outside the game only
};

class ShopCatalogue {
 public:
  // Reads the five kinds' folders under `dataDir`; a missing folder holds no items. Each record
  // left out adds a line "<file>: <problem>" to `problems`.
  static ShopCatalogue Read(const std::filesystem::path& dataDir,
                            std::vector<std::string>* problems = nullptr);

  const ShopItem* Find(int64_t type, int64_t id) const;
  size_t size() const { return items_.size(); }

 private:
  std::map<std::pair<int64_t, int64_t>, ShopItem> items_;
};

// The kind's number of an ItemType name ("Skin" is 0 … "Effect" 4); empty for any other text.
std::optional<int64_t> ItemTypeNumber(std::string_view name);

}  // namespace backend
