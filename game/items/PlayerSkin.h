#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "game/items/AccessoryData.h"
#include "game/items/EffectData.h"
#include "game/items/SkinData.h"

namespace engine {
class MeshRenderer;
}

namespace game {

class ItemCatalogue;

// Dresses a character from catalogue records: the shape and materials of head, body, legs and
// feet, the skin's props, one accessory at its point and one walk effect; the skin and the
// accessory also raise the character's top speed and jump force. The worn items come from the
// character's instantiation data (nickname, skin, accessory, effect: the names of the items) or,
// on display characters, from the designer's names; a name the catalogue does not know falls back
// to the default skin and effect, and to no accessory.
class PlayerSkin : public engine::Component {
 public:
  // Where the worn item names sit in a character's instantiation data, after the nickname.
  static constexpr size_t kSkinData = 1;
  static constexpr size_t kAccessoryData = 2;
  static constexpr size_t kEffectData = 3;

  // When first enabled: the stat bonus, the four parts and the accessory, so a character
  // instantiated with its items runs with its bonus from its first frame. The props and the
  // effect come with ApplySkin.
  void OnEnable() override;
  void Start() override;
  void DescribeFields(engine::Fields& f) override {
    f("skinName", skinName)("accessoryName", accessoryName)("effectName", effectName)(
        "dressOnStart", dressOnStart)("head", head)("body", body)("sleeves", sleeves)("leg", leg)(
        "foot", foot)("headTransfrom", headTransfrom)("faceTransfrom", faceTransfrom)(
        "bodyTransfrom", bodyTransfrom);
  }

  // Picks the records by item name (with the fall-backs above) for the next ApplySkin.
  void SetItems(const std::string& skin, const std::string& accessory, const std::string& effect);
  // Full dressing: the four parts, then the props and the accessory in place of whatever the
  // points held, then the effect. The stat bonus is not applied again.
  void ApplySkin();
  engine::GameObject* GetAccessoryTransfrom() const;
  void ApplyAccessory(const AccessoryData& data, engine::GameObject& accesoryTransfrom,
                      engine::Vec3 accessoryPos);

  // A part's materials as its renderer wears them: the part's pattern materials in order, then
  // the skin's main material.
  static std::vector<std::string> PartMaterials(const SkinData& skin, const SkinMeshData& part);

  std::shared_ptr<const SkinData> mySkinData;
  std::shared_ptr<const AccessoryData> myAccessoryData;
  std::shared_ptr<const EffectData> myEffectData;

  std::string skinName;
  std::string accessoryName;
  std::string effectName;
  // A display character placed in a scene dresses fully (props and effect too) before its first
  // frame; characters of a round are dressed by their spawner.
  bool dressOnStart = false;
  std::vector<engine::ComponentRef<engine::MeshRenderer>> head;
  std::vector<engine::ComponentRef<engine::MeshRenderer>> body;
  // Arms: they wear the body's materials and keep their own shape.
  std::vector<engine::ComponentRef<engine::MeshRenderer>> sleeves;
  std::vector<engine::ComponentRef<engine::MeshRenderer>> leg;
  std::vector<engine::ComponentRef<engine::MeshRenderer>> foot;
  engine::ObjectRef headTransfrom;
  engine::ObjectRef faceTransfrom;
  engine::ObjectRef bodyTransfrom;
  engine::ObjectRef effect;  // the effect object created

 private:
  void ReadInstantiationData();
  void CheckBonusStat();
  void DressParts();
  void DressPart(const SkinMeshData& part,
                 const std::vector<engine::ComponentRef<engine::MeshRenderer>>& renderers,
                 bool keepShape);
  void AttachAccessory();
  void AttachEffect();
  void AttachProps();
  ItemCatalogue& Catalogue() const;

  bool firstEnabled_ = false;
};

}  // namespace game
