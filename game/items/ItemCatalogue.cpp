/*
 * Builds the item catalogue from JSON files and answers lookups in it. Load hands an empty
 * catalogue to a CatalogueReader, which reads the kinds one after another, appends accepted
 * records to the catalogue's vectors and collects whatever is wrong in problems_ instead of
 * stopping. Checks that span several records, such as a skin's accessory or the required ids, run
 * after all folders are read. Of keeps one loaded catalogue as a service of the App, and the Find
 * and Default methods then search the vectors linearly.
 */
#include "game/items/ItemCatalogue.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Templates.h"
#include "engine/render/PictureFile.h"

namespace game {

namespace {

namespace fs = std::filesystem;

constexpr const char* kControllersFolder = "Anim/Controllers/";

// nlohmann's messages start with "[json.exception.type_error.302] "; a designer needs the rest.
std::string Plain(const std::string& message) {
  // A message with another start, or one without "] ", comes back whole, so no text is lost.
  if (message.rfind("[json.exception.", 0) != 0) return message;
  auto end = message.find("] ");
  return end == std::string::npos ? message : message.substr(end + 2);
}

// Refuses separators and ".." so a name stays a single entry in its folder: "Run" passes, "../Run"
// does not. Material names are not checked with this, because they are paths.
bool PlainName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

// On failure the result is empty and *error says why; parse errors do not leave as exceptions, so
// one broken file cannot end the whole load.
std::optional<nlohmann::json> ParseJson(const fs::path& file, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "cannot be read";
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    *error = "not valid JSON: " + Plain(e.what());
    return std::nullopt;
  }
}

// Fills the record through its own DescribeFields. On false the record may be partly filled and
// must be dropped; *field and *error are set only in that case.
template <class T>
bool ReadFields(T& record, const nlohmann::json& doc, std::string* field, std::string* error) {
  try {
    auto reader = engine::Fields::Reader(doc);
    record.DescribeFields(reader);
    // Has to follow DescribeFields, which names the keys the record knows; a misspelt key is then
    // reported rather than ignored.
    reader.CheckNoUnknownKeys();
    return true;
  } catch (const engine::FieldError& e) {
    *field = e.field();
    *error = Plain(e.what());
    return false;
  }
}

// The first match wins, but names cannot clash within a kind: ReadRecord accepts a record only if
// its name is its file's name. An empty name means "none" and gives null.
template <class T>
std::shared_ptr<const T> FindByName(const std::vector<std::shared_ptr<T>>& records,
                                    const std::string& name) {
  if (name.empty()) return nullptr;
  for (const auto& record : records) {
    if (record->property.itemName == name) return record;
  }
  return nullptr;
}

// No id stands for "none" here: 0 is a real id, used by the default animation, effect and one
// emote.
template <class T>
std::shared_ptr<const T> FindById(const std::vector<std::shared_ptr<T>>& records, int id) {
  for (const auto& record : records) {
    if (record->property.itemId == id) return record;
  }
  return nullptr;
}

}  // namespace

// Reads one kind's folder at a time and checks each record against what the content holds.
class CatalogueReader {
 public:
  // Keeps references only, so all four arguments must outlive the reader; Load uses it as a
  // temporary within one statement.
  CatalogueReader(ItemCatalogue& catalogue, const engine::Resources& resources,
                  const engine::Templates& templates, const ItemFolders& folders)
      : catalogue_(catalogue), resources_(resources), templates_(templates), folders_(folders) {}

  void ReadAll() {
    Read(ItemType::Skin, catalogue_.skins_);
    Read(ItemType::Accessory, catalogue_.accessories_);
    Read(ItemType::Emote, catalogue_.emotes_);
    Read(ItemType::Animation, catalogue_.animations_);
    Read(ItemType::Effect, catalogue_.effects_);
    // Skins name accessories, so they are checked once every accessory is known.
    for (const auto& [file, skin] : skinFiles_) {
      // An empty accessoryData means the skin names none. An accessory whose own file was rejected
      // counts as unknown here, so one bad accessory file can add a problem for each skin that
      // names it.
      if (!skin->accessoryData.empty() &&
          !FindByName(catalogue_.accessories_, skin->accessoryData)) {
        Problem(file, "accessoryData", "no accessory named \"" + skin->accessoryData + "\"");
      }
    }
    Require(ItemType::Skin, catalogue_.skins_, {ItemCatalogue::kDefaultSkinId});
    Require(ItemType::Animation, catalogue_.animations_, {ItemCatalogue::kDefaultAnimationId});
    Require(ItemType::Effect, catalogue_.effects_, {ItemCatalogue::kDefaultEffectId});
    // The inner braces hold two iterators, not two ids, so the vector receives the whole range: 1,
    // 3, 5 and 0.
    Require(
        ItemType::Emote, catalogue_.emotes_,
        {std::begin(ItemCatalogue::kDefaultEmoteIds), std::end(ItemCatalogue::kDefaultEmoteIds)});
  }

 private:
  // Reads the .json files directly in one kind's folder, without entering subfolders, and appends
  // the accepted records to out.
  template <class T>
  void Read(ItemType type, std::vector<std::shared_ptr<T>>& out) {
    auto folder = resources_.FindFolder(folders_.Of(type));
    if (!folder) return;  // the missing required items say what is missing
    std::vector<fs::path> files;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(*folder, ec)) {
      if (entry.is_regular_file(ec) && entry.path().extension() == ".json") {
        files.push_back(entry.path());
      }
    }
    // Directory order is unspecified. Sorting makes the catalogue's order, and which of two
    // records with the same id is kept, the same on each run.
    std::sort(files.begin(), files.end());
    // Maps an id to the file that took it first. The map is new for each kind, so a skin and an
    // effect may share an id.
    std::map<int, std::string> ids;
    for (const auto& file : files) {
      auto record = std::make_shared<T>();
      std::string fileName = file.string();
      // A rejected record is skipped before it claims its id, so a later file can still use that
      // id.
      if (!ReadRecord(type, file, *record)) continue;
      // emplace leaves an existing entry alone: if A.json and B.json both have id 7, A stays, B is
      // dropped and it->second names A in the message.
      auto [it, fresh] = ids.emplace(record->property.itemId, fileName);
      if (!fresh) {
        Problem(
            fileName, "property.itemId",
            "id " + std::to_string(record->property.itemId) + " is also the id of " + it->second);
        continue;
      }
      // Remembers the file name for ReadAll's later accessory check. It must come before the move
      // below, which leaves record null.
      if constexpr (std::is_same_v<T, SkinData>) skinFiles_.emplace_back(fileName, record);
      out.push_back(std::move(record));
    }
  }

  // Gives up at once when the file cannot be parsed or a field cannot be read, since nothing
  // further could be checked. After that it runs all checks, so a designer sees every problem of
  // the record in one go.
  template <class T>
  bool ReadRecord(ItemType type, const fs::path& file, T& record) {
    std::string fileName = file.string();
    std::string error;
    auto doc = ParseJson(file, &error);
    if (!doc) return Problem(fileName, "-", error);
    std::string field;
    if (!ReadFields(record, *doc, &field, &error)) return Problem(fileName, field, error);
    // The checks below report through problems_ and their results are ignored; the record is
    // accepted only if the list has not grown by the end.
    size_t before = catalogue_.problems_.size();
    const ItemDataProperty& p = record.property;
    // stem() drops the folder and the extension, so "Hat.json" must hold the itemName "Hat", with
    // the same case.
    if (p.itemName != file.stem().string()) {
      Problem(fileName, "property.itemName",
              "\"" + p.itemName + "\" is not the file's name \"" + file.stem().string() + "\"");
    }
    if (p.itemType != type) {
      Problem(fileName, "property.itemType",
              std::string(ItemTypeName(p.itemType)) + " in the folder of " + ItemTypeName(type));
    }
    Picture(fileName, "property.itemIcon", p.itemIcon, true);
    // A price of 0 is accepted.
    if (p.itemPrice < 0) Problem(fileName, "property.itemPrice", "a price is never negative");
    // The record's type picks the CheckOwn overload; a new kind needs one of its own to compile.
    CheckOwn(fileName, record);
    return catalogue_.problems_.size() == before;
  }

  void CheckOwn(const std::string& file, const SkinData& skin) {
    Material(file, "mainMaterial", skin.mainMaterial, true);
    // Pairs each part with its JSON name so that a problem points at the exact entry, such as
    // "head.textureMaterial[0]".
    const std::pair<const char*, const SkinMeshData*> parts[] = {
        {"head", &skin.head}, {"body", &skin.body}, {"leg", &skin.leg}, {"foot", &skin.foot}};
    for (const auto& [name, part] : parts) {
      for (size_t i = 0; i < part->textureMaterial.size(); ++i) {
        Material(file, std::string(name) + ".textureMaterial[" + std::to_string(i) + "]",
                 part->textureMaterial[i], true);
      }
    }
    const std::pair<const char*, const std::vector<std::string>*> props[] = {
        {"propsData.headProps", &skin.propsData.headProps},
        {"propsData.faceProps", &skin.propsData.faceProps},
        {"propsData.bodyProps", &skin.propsData.bodyProps}};
    for (const auto& [name, list] : props) {
      // An empty list is accepted, but an empty name inside a list is a problem, because each
      // entry is checked as required.
      for (size_t i = 0; i < list->size(); ++i) {
        Template(file, std::string(name) + "[" + std::to_string(i) + "]", (*list)[i], true);
      }
    }
  }
  void CheckOwn(const std::string& file, const AccessoryData& accessory) {
    Template(file, "model", accessory.model, true);
  }
  void CheckOwn(const std::string& file, const EmoteData& emote) {
    Picture(file, "icon", emote.icon, true);
    std::string expected = "Emote_" + emote.property.itemName + "_Icon";
    // Only the last part of the path is compared: for the item "Wave", "Icons/Emote_Wave_Icon"
    // matches, while "Emote_Wave_Icon.png" does not, as filename() keeps the extension. An empty
    // icon was already reported by Picture.
    if (!emote.icon.empty() && fs::path(emote.icon).filename().string() != expected) {
      Problem(file, "icon", "an emote's icon is named \"" + expected + "\"");
    }
    // The prefab is required for Morph emotes only, and the clip for Animation emotes only. Either
    // one, if named on another type, must still exist.
    bool morph = emote.emoteType == EmoteData::EmoteType::Morph;
    Template(file, "morphOption.morphPrefab", emote.morphOption.morphPrefab, morph);
    Controller(file, "animationOption.animClip", emote.animationOption.animClip,
               emote.emoteType == EmoteData::EmoteType::Animation);
  }
  void CheckOwn(const std::string& file, const AnimationData& animation) {
    Controller(file, "animClip", animation.animClip, true);
  }
  void CheckOwn(const std::string& file, const EffectData& effect) {
    Template(file, "effectPrefab", effect.effectPrefab, true);
  }

  // Each of these: an empty name is a problem only where the field is required.
  void Picture(const std::string& file, const std::string& field, const std::string& name,
               bool required) {
    if (name.empty()) {
      if (required) Problem(file, field, "names no picture");
      return;
    }
    if (!engine::FindPicture(resources_, name)) {
      Problem(file, field, "no PNG or JPEG picture \"" + name + "\" under resources");
    }
  }
  void Template(const std::string& file, const std::string& field, const std::string& name,
                bool required) {
    if (name.empty()) {
      if (required) Problem(file, field, "names no template");
      return;
    }
    if (!PlainName(name) || !templates_.Exists(name)) {
      Problem(file, field, "no template \"" + name + "\"");
    }
  }
  void Controller(const std::string& file, const std::string& field, const std::string& name,
                  bool required) {
    if (name.empty()) {
      if (required) Problem(file, field, "names no animation controller");
      return;
    }
    if (!PlainName(name) || !resources_.FindFile(kControllersFolder + name)) {
      Problem(file, field, "no animation controller \"" + name + "\" under " + kControllersFolder);
    }
  }
  void Material(const std::string& file, const std::string& field, const std::string& name,
                bool required) {
    if (name.empty()) {
      if (required) Problem(file, field, "names no material");
      return;
    }
    // Materials that were read are kept by name, so one shared by several skins is parsed once. A
    // material that failed is not kept, and is reported again for each entry that names it.
    for (const auto& [known, material] : catalogue_.materials_) {
      if (known == name) return;
    }
    auto found = resources_.FindFile(name);
    if (!found || found->extension() != ".json") {
      Problem(file, field, "no material \"" + name + "\" under resources");
      return;
    }
    std::string error, inner;
    auto doc = ParseJson(*found, &error);
    ItemMaterial material;
    // ReadFields runs only when the document parsed. Otherwise inner stays empty and the message
    // leaves out the field part.
    if (!doc || !ReadFields(material, *doc, &inner, &error)) {
      Problem(file, field,
              "material \"" + name + "\": " + (inner.empty() ? "" : inner + ": ") + error);
      return;
    }
    // A texture is optional, but one that is named must be found. The problem is filed under the
    // material's file, where the name stands, not under the skin's.
    Picture(found->string(), "texture", material.texture, false);
    catalogue_.materials_.emplace_back(name, material);
  }

  // Rejected records never reach the vector, so a default item with a mistake gives two problems:
  // its own and the missing id here.
  template <class T>
  void Require(ItemType type, const std::vector<std::shared_ptr<T>>& records,
               const std::vector<int>& ids) {
    // The configured path is used in the message when the folder itself cannot be found.
    std::string folder = (resources_.folder() / folders_.Of(type)).string();
    if (auto found = resources_.FindFolder(folders_.Of(type))) folder = found->string();
    for (int id : ids) {
      if (!FindById(records, id)) {
        Problem(folder, "property.itemId",
                std::string("no ") + ItemTypeName(type) + " with id " + std::to_string(id) +
                    ", which every player falls back to");
      }
    }
  }

  // Returns false in all cases, so a caller can report and reject in one return statement.
  bool Problem(const std::string& file, const std::string& field, const std::string& problem) {
    catalogue_.problems_.push_back({file, field, problem});
    return false;
  }

  ItemCatalogue& catalogue_;
  const engine::Resources& resources_;
  const engine::Templates& templates_;
  const ItemFolders& folders_;
  std::vector<std::pair<std::string, std::shared_ptr<SkinData>>> skinFiles_;
};

std::string FormatProblem(const ItemProblem& problem) {
  return problem.file + ": " + problem.field + ": " + problem.problem;
}

// These names also form the default folder names through ItemFolder, so changing one moves where
// that kind is read from.
const char* ItemTypeName(ItemType type) {
  switch (type) {
    case ItemType::Skin:
      return "Skin";
    case ItemType::Accessory:
      return "Accessory";
    case ItemType::Emote:
      return "Emote";
    case ItemType::Animation:
      return "Animation";
    case ItemType::Effect:
      return "Effect";
  }
  return "Unknown";
}

// For example, Skin gives "DATA/Skin Data".
std::string ItemFolder(ItemType type) {
  return std::string("DATA/") + ItemTypeName(type) + " Data";
}

// The reference points into this object and lasts no longer than it does.
const std::string& ItemFolders::Of(ItemType type) const {
  switch (type) {
    case ItemType::Skin:
      return skin;
    case ItemType::Accessory:
      return accessory;
    case ItemType::Emote:
      return emote;
    case ItemType::Animation:
      return animation;
    case ItemType::Effect:
      return effect;
  }
  // Reached only for a value outside the five kinds; a reference must still be returned.
  return skin;
}

// Returns a catalogue even when records were rejected; the caller learns of it through problems().
ItemCatalogue ItemCatalogue::Load(const engine::Resources& resources,
                                  const engine::Templates& templates, const ItemFolders& folders) {
  ItemCatalogue catalogue;
  CatalogueReader(catalogue, resources, templates, folders).ReadAll();
  return catalogue;
}

// Uses the default folders. Problems are logged only by the call that loads; later calls return
// the stored service at once.
ItemCatalogue& ItemCatalogue::Of(engine::App& app) {
  if (auto* loaded = app.Service<ItemCatalogue>()) return *loaded;
  auto& catalogue =
      app.AddService(std::make_unique<ItemCatalogue>(Load(app.resources(), app.templates())));
  for (const auto& problem : catalogue.problems()) {
    app.log().Error("item catalogue: " + FormatProblem(problem));
  }
  return catalogue;
}

std::shared_ptr<const SkinData> ItemCatalogue::FindSkin(const std::string& name) const {
  return FindByName(skins_, name);
}
std::shared_ptr<const AccessoryData> ItemCatalogue::FindAccessory(const std::string& name) const {
  return FindByName(accessories_, name);
}
std::shared_ptr<const EffectData> ItemCatalogue::FindEffect(const std::string& name) const {
  return FindByName(effects_, name);
}
std::shared_ptr<const EmoteData> ItemCatalogue::FindEmote(const std::string& name) const {
  return FindByName(emotes_, name);
}
std::shared_ptr<const AnimationData> ItemCatalogue::FindAnimation(const std::string& name) const {
  return FindByName(animations_, name);
}

// The three defaults are null when their record is absent or was rejected, because loading goes on
// without it; callers must check.
std::shared_ptr<const SkinData> ItemCatalogue::DefaultSkin() const {
  return FindById(skins_, kDefaultSkinId);
}
std::shared_ptr<const EffectData> ItemCatalogue::DefaultEffect() const {
  return FindById(effects_, kDefaultEffectId);
}
std::shared_ptr<const AnimationData> ItemCatalogue::DefaultAnimation() const {
  return FindById(animations_, kDefaultAnimationId);
}

// The pointers lead into records the catalogue shares, so they are valid only while those records
// live, and writing through one changes the catalogue's own entry.
std::vector<ItemDataProperty*> ItemCatalogue::GetItemsData() const {
  std::vector<ItemDataProperty*> all;
  for (const auto& r : skins_) all.push_back(&r->property);
  for (const auto& r : accessories_) all.push_back(&r->property);
  for (const auto& r : emotes_) all.push_back(&r->property);
  for (const auto& r : animations_) all.push_back(&r->property);
  for (const auto& r : effects_) all.push_back(&r->property);
  return all;
}

// Chooses the lookup by itemType and replaces an earlier itemRecord even when nothing is found, so
// no outdated record stays behind.
bool ItemCatalogue::InitData(ItemDataProperty& property) const {
  const std::string& name = property.itemName;
  switch (property.itemType) {
    case ItemType::Skin:
      property.itemRecord = FindSkin(name);
      break;
    case ItemType::Accessory:
      property.itemRecord = FindAccessory(name);
      break;
    case ItemType::Emote:
      property.itemRecord = FindEmote(name);
      break;
    case ItemType::Animation:
      property.itemRecord = FindAnimation(name);
      break;
    case ItemType::Effect:
      property.itemRecord = FindEffect(name);
      break;
  }
  // A failed lookup still stores a null pointer of its kind, so holding a pointer type is not
  // enough and the pointer itself is tested. The monostate case means no record was ever assigned.
  return std::visit(
      [](const auto& held) {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) {
          return false;
        } else {
          return held != nullptr;
        }
      },
      property.itemRecord);
}

// Knows only the materials that skins named while the catalogue was read, under exactly that
// spelling. It reads no file and returns a copy.
std::optional<ItemMaterial> ItemCatalogue::FindMaterial(const std::string& name) const {
  for (const auto& [known, material] : materials_) {
    if (known == name) return material;
  }
  return std::nullopt;
}

}  // namespace game
