/*
 * Loads the shop's items from folders of JSON records and finds them by kind and id. Read goes
 * through the folder of each kind in turn, has ReadItem check each record, and stores what passes
 * under the pair of kind and id. A record that fails is left out with a line giving its path and
 * the reason, and reading goes on with the next.
 */
#include "backend/api/ShopCatalogue.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

namespace backend {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The position of a name is the kind's number, used in the item keys and by ItemTypeNumber, so
// reordering would renumber the items. The names also form the folder names: kind 0 is read from
// "Skin Data".
constexpr std::string_view kKinds[] = {"Skin", "Accessory", "Emote", "Animation", "Effect"};

// A 32-bit integer field of the record's property; empty when missing or of another type.
std::optional<int32_t> IntField(const json& property, const char* name) {
  auto it = property.find(name);
  // A number written as 5.0 is held as floating point and is refused as well.
  if (it == property.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<int64_t>();
  // Tested at 64 bits before narrowing, so 2147483648 is refused and does not wrap to a negative
  // id or price.
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

// The record's item, or the reason it stays out.
std::optional<ShopItem> ReadItem(const fs::path& file, int64_t type, std::string& problem) {
  std::ifstream in(file, std::ios::binary);
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    problem = "not a JSON object";
    return std::nullopt;
  }
  auto property = doc.find("property");
  if (property == doc.end() || !property->is_object()) {
    problem = "property: missing";
    return std::nullopt;
  }
  auto name = property->find("itemName");
  // A record in "Red.json" must carry the itemName "Red", in the same case.
  if (name == property->end() || !name->is_string() ||
      name->get<std::string>() != file.stem().string()) {
    problem = "property.itemName: not the file's name";
    return std::nullopt;
  }
  auto kind = property->find("itemType");
  // `type` indexes kKinds, so it must be from 0 to 4; the loop in Read keeps to that.
  if (kind == property->end() || !kind->is_string() || kind->get<std::string>() != kKinds[type]) {
    problem = "property.itemType: not the folder's kind";
    return std::nullopt;
  }
  auto id = IntField(*property, "itemId");
  auto price = IntField(*property, "itemPrice");
  // A price of 0 is valid, and the id may be negative; only the price has a lower bound.
  if (!id || !price || *price < 0) {
    problem = "property.itemId or property.itemPrice: not a 32-bit id and a price of 0 or more";
    return std::nullopt;
  }
  bool sellInWeb = false;
  // The flag is optional and counts as false when absent, but a value of another type rejects the
  // record.
  if (auto web = property->find("sellInWeb"); web != property->end()) {
    if (!web->is_boolean()) {
      problem = "property.sellInWeb: not true or false";
      return std::nullopt;
    }
    sellInWeb = web->get<bool>();
  }
  return ShopItem{type, *id, *price, sellInWeb};
}

}  // namespace

std::optional<int64_t> ItemTypeNumber(std::string_view name) {
  for (int64_t type = 0; type < 5; ++type) {
    if (kKinds[type] == name) return type;
  }
  return std::nullopt;
}

ShopCatalogue ShopCatalogue::Read(const fs::path& dataDir, std::vector<std::string>* problems) {
  ShopCatalogue catalogue;
  // The caller may pass null for `problems`; bad records are then left out without a note.
  auto note = [problems](const fs::path& file, const std::string& problem) {
    if (problems) problems->push_back(file.string() + ": " + problem);
  };
  for (int64_t type = 0; type < 5; ++type) {
    fs::path folder = dataDir / (std::string(kKinds[type]) + " Data");
    std::error_code error;
    // A kind without a folder simply has no items and is not noted as a problem.
    if (!fs::is_directory(folder, error)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && entry.path().extension() == ".json") {
        files.push_back(entry.path());
      }
    }
    // The game reads the files in name order, so the first of two records with one id wins.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string problem;
      auto item = ReadItem(file, type, problem);
      if (!item) {
        note(file, problem);
        continue;
      }
      // emplace keeps an entry that is already there and returns false, so a later record with the
      // same id is noted and dropped. The same id under another kind is a different key.
      if (!catalogue.items_.emplace(std::pair{type, int64_t{item->id}}, *item).second) {
        note(file, "property.itemId: " + std::to_string(item->id) + " is taken");
      }
    }
  }
  return catalogue;
}

// Gives null for an unknown pair. The pointer leads into this catalogue, so it must not be used
// after the catalogue is gone.
const ShopItem* ShopCatalogue::Find(int64_t type, int64_t id) const {
  auto it = items_.find({type, id});
  return it == items_.end() ? nullptr : &it->second;
}

}  // namespace backend
