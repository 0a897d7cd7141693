#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/AppService.h"
#include "game/items/AccessoryData.h"
#include "game/items/AnimationData.h"
#include "game/items/EffectData.h"
#include "game/items/EmoteData.h"
#include "game/items/ItemDataProperty.h"
#include "game/items/ItemMaterial.h"
#include "game/items/SkinData.h"

namespace engine {
class App;
class Resources;
class Templates;
}  // namespace engine

namespace game {

// One thing wrong with a catalogue record: its file, the field ("head.mesh"; "-" for the file as
// a whole) and what is wrong.
struct ItemProblem {
  std::string file;
  std::string field;
  std::string problem;
};

// "<file>: <field>: <problem>"
std::string FormatProblem(const ItemProblem& problem);

// The folder under resources that each kind's records are read from; by default ItemFolder's.
struct ItemFolders {
  std::string skin = ItemFolder(ItemType::Skin);
  std::string accessory = ItemFolder(ItemType::Accessory);
  std::string emote = ItemFolder(ItemType::Emote);
  std::string animation = ItemFolder(ItemType::Animation);
  std::string effect = ItemFolder(ItemType::Effect);

  const std::string& Of(ItemType type) const;
  bool operator==(const ItemFolders&) const = default;
};

// The game's cosmetic items, read from the five kinds' folders under resources. Every record is
// checked as it is read: its fields, its name and kind against its file and folder, its id unique
// within the kind, and every template, material, picture and animation controller it names. A
// record with a problem stays out of the catalogue; the items every player falls back to
// (skin 6, animation 0, effect 0, emotes 0, 1, 3 and 5) must be there.
class ItemCatalogue : public engine::AppService {
 public:
  static constexpr int kDefaultSkinId = 6;
  static constexpr int kDefaultAnimationId = 0;
  static constexpr int kDefaultEffectId = 0;
  static constexpr int kDefaultEmoteIds[] = {1, 3, 5, 0};

  static ItemCatalogue Load(const engine::Resources& resources, const engine::Templates& templates,
                            const ItemFolders& folders = {});
  // The App's catalogue, read and checked the first time it is asked for; each problem is logged
  // as an error.
  static ItemCatalogue& Of(engine::App& app);

  const std::vector<ItemProblem>& problems() const { return problems_; }

  const std::vector<std::shared_ptr<SkinData>>& skins() const { return skins_; }
  const std::vector<std::shared_ptr<AccessoryData>>& accessories() const { return accessories_; }
  const std::vector<std::shared_ptr<EmoteData>>& emotes() const { return emotes_; }
  const std::vector<std::shared_ptr<AnimationData>>& animations() const { return animations_; }
  const std::vector<std::shared_ptr<EffectData>>& effects() const { return effects_; }

  // By item name, as room properties name worn items; null when the kind has no such item.
  std::shared_ptr<const SkinData> FindSkin(const std::string& name) const;
  std::shared_ptr<const AccessoryData> FindAccessory(const std::string& name) const;
  std::shared_ptr<const EffectData> FindEffect(const std::string& name) const;
  std::shared_ptr<const EmoteData> FindEmote(const std::string& name) const;
  std::shared_ptr<const AnimationData> FindAnimation(const std::string& name) const;

  std::shared_ptr<const SkinData> DefaultSkin() const;
  std::shared_ptr<const EffectData> DefaultEffect() const;
  std::shared_ptr<const AnimationData> DefaultAnimation() const;

  // Every record's description: all skins, then accessories, emotes, animations and effects, each
  // kind in file-name order. The entries are the records' own descriptions.
  std::vector<ItemDataProperty*> GetItemsData() const;
  // Looks up the record the description names in its kind's folder and keeps it in itemRecord;
  // false when the kind has no record of that name.
  bool InitData(ItemDataProperty& property) const;

  // A material of "Materials/...", when it exists and reads.
  std::optional<ItemMaterial> FindMaterial(const std::string& name) const;

 private:
  std::vector<std::shared_ptr<SkinData>> skins_;
  std::vector<std::shared_ptr<AccessoryData>> accessories_;
  std::vector<std::shared_ptr<EmoteData>> emotes_;
  std::vector<std::shared_ptr<AnimationData>> animations_;
  std::vector<std::shared_ptr<EffectData>> effects_;
  std::vector<std::pair<std::string, ItemMaterial>> materials_;
  std::vector<ItemProblem> problems_;

  friend class CatalogueReader;
};

}  // namespace game
