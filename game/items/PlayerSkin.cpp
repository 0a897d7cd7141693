/*
 * Resolves worn item names to catalogue records and builds the character's look from them. On
 * first enabling, the names come from the instantiation data or else from the component's own
 * fields, and the bonus, part materials and accessory follow at once; ApplySkin redoes the parts
 * and refills the attachment points. The dressing steps read the three shared record pointers, so
 * items must be chosen before dressing, and a null record skips the steps that depend on it.
 */
#include "game/items/PlayerSkin.h"

#include "engine/anim/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/MeshRenderer.h"
#include "game/items/ItemCatalogue.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"

namespace game {

namespace {

void DestroyChildren(engine::App& app, engine::GameObject* point) {
  if (!point) return;
  // Objects already being destroyed can still be listed as children, so they are passed over.
  for (const auto& child : point->children()) {
    if (!child->destroying()) app.Destroy(*child);
  }
}

}  // namespace

ItemCatalogue& PlayerSkin::Catalogue() const {
  return ItemCatalogue::Of(app());
}

void PlayerSkin::OnEnable() {
  // The bonus is added onto the movement's current values, so a second run on re-enabling would
  // stack it.
  if (firstEnabled_) return;
  firstEnabled_ = true;
  ReadInstantiationData();
  // A skin record already set, by the instantiation data or by a caller before enabling, wins over
  // the designer's names.
  if (!mySkinData) SetItems(skinName, accessoryName, effectName);
  CheckBonusStat();
  DressParts();
  AttachAccessory();
}

void PlayerSkin::Start() {
  if (dressOnStart) ApplySkin();
}

void PlayerSkin::ReadInstantiationData() {
  auto* view = GetComponent<net::NetworkView>();
  if (!view) return;
  const auto& data = view->InstantiationData();
  auto text = [&](size_t index) -> std::string {
    if (index >= data.size()) return {};
    const auto* value = data[index].Get<std::string>();
    return value ? *value : std::string();
  };
  // Data holding only the nickname, or nothing, leaves the records as they were; a missing or
  // non-text later entry reads as an empty name.
  if (data.size() <= kSkinData) return;
  SetItems(text(kSkinData), text(kAccessoryData), text(kEffectData));
}

void PlayerSkin::SetItems(const std::string& skin, const std::string& accessory,
                          const std::string& effectItem) {
  ItemCatalogue& catalogue = Catalogue();
  mySkinData = catalogue.FindSkin(skin);
  if (!mySkinData) mySkinData = catalogue.DefaultSkin();
  myAccessoryData = catalogue.FindAccessory(accessory);
  myEffectData = catalogue.FindEffect(effectItem);
  if (!myEffectData) myEffectData = catalogue.DefaultEffect();
}

// A skin with speed 2 and an accessory with speed 1 raise maxSpeed by 3; without a skin record the
// accessory's bonus is not added either.
void PlayerSkin::CheckBonusStat() {
  auto* movement = GetComponent<PlayerMovement>();
  if (!movement || !mySkinData) return;
  int speed = mySkinData->property.speedBonus;
  int jump = mySkinData->property.jumpBonus;
  if (myAccessoryData) {
    speed += myAccessoryData->property.speedBonus;
    jump += myAccessoryData->property.jumpBonus;
  }
  movement->maxSpeed += static_cast<float>(speed);
  movement->jumpForce += static_cast<float>(jump);
}

void PlayerSkin::ApplySkin() {
  DressParts();
  // The points are cleared before anything is attached, and the accessory goes on before the
  // props: ApplyAccessory removes the first live child of its point, which could otherwise be a
  // new prop.
  DestroyChildren(app(), bodyTransfrom.Get());
  DestroyChildren(app(), faceTransfrom.Get());
  DestroyChildren(app(), headTransfrom.Get());
  AttachAccessory();
  AttachEffect();
  AttachProps();
}

std::vector<std::string> PlayerSkin::PartMaterials(const SkinData& skin, const SkinMeshData& part) {
  std::vector<std::string> materials = part.textureMaterial;
  // Last in the list, so a picture in the main material replaces a pattern's picture, while the
  // colours of both still multiply.
  materials.push_back(skin.mainMaterial);
  return materials;
}

void PlayerSkin::DressParts() {
  if (!mySkinData) return;
  DressPart(mySkinData->head, head, false);
  DressPart(mySkinData->body, body, false);
  DressPart(mySkinData->body, sleeves, true);
  DressPart(mySkinData->leg, leg, false);
  DressPart(mySkinData->foot, foot, false);
}

void PlayerSkin::DressPart(const SkinMeshData& part,
                           const std::vector<engine::ComponentRef<engine::MeshRenderer>>& renderers,
                           bool keepShape) {
  ItemCatalogue& catalogue = Catalogue();
  std::vector<ItemMaterial> materials;
  for (const auto& name : PartMaterials(*mySkinData, part)) {
    // A name without a material is skipped and the rest still apply.
    if (auto material = catalogue.FindMaterial(name)) materials.push_back(*material);
  }
  for (const auto& ref : renderers) {
    engine::MeshRenderer* renderer = ref.Get();
    if (!renderer) continue;
    if (!keepShape) renderer->mesh = part.mesh;
    // LayOver builds on the current values, so each dressing starts from white, no picture and no
    // glow; otherwise a 0.5 grey applied twice would darken to 0.25.
    renderer->color = engine::Vec4(1.0f);
    renderer->texture.clear();
    renderer->textureScale = engine::Vec2(1.0f);
    renderer->emission = engine::Vec4(0, 0, 0, 1);
    for (const auto& material : materials) material.LayOver(*renderer);
  }
}

engine::GameObject* PlayerSkin::GetAccessoryTransfrom() const {
  if (!myAccessoryData) return bodyTransfrom.Get();
  switch (myAccessoryData->accessoryType) {
    case AccessoryData::AccessoryType::Head:
      return headTransfrom.Get();
    case AccessoryData::AccessoryType::Face:
      return faceTransfrom.Get();
    default:
      return bodyTransfrom.Get();
  }
}

void PlayerSkin::ApplyAccessory(const AccessoryData& data, engine::GameObject& accesoryTransfrom,
                                engine::Vec3 accessoryPos) {
  for (const auto& child : accesoryTransfrom.children()) {
    if (child->destroying()) continue;
    app().Destroy(*child);
    break;
  }
  app().Instantiate(data.model, accessoryPos, engine::QuatIdentity(), &accesoryTransfrom);
}

void PlayerSkin::AttachAccessory() {
  if (!myAccessoryData) return;
  engine::GameObject* point = GetAccessoryTransfrom();
  if (point) ApplyAccessory(*myAccessoryData, *point, myAccessoryData->accessoryPos);
}

void PlayerSkin::AttachEffect() {
  if (!myEffectData) return;
  auto* animator = gameObject().GetComponentInChildren<engine::Animator>(true);
  // The effect hangs under the first child of the animator's object; without one, the existing
  // effect stays as it is.
  if (!animator || animator->gameObject().children().empty()) return;
  engine::GameObject& under = *animator->gameObject().children().front();
  if (engine::GameObject* old = effect.Get(); old && !old->destroying()) app().Destroy(*old);
  engine::GameObject* created = app().Instantiate(myEffectData->effectPrefab, myEffectData->pos,
                                                  engine::Euler(myEffectData->rot), &under);
  effect.Set(created);
  if (!created) return;
  created->SetActive(false);
  auto* movement = GetComponent<PlayerMovement>();
  if (!movement) return;
  // The walk effect the movement held before is switched off, since the new one takes its place
  // there.
  if (engine::GameObject* old = movement->walkEffect.Get(); old && old != created) {
    old->SetActive(false);
  }
  movement->walkEffect.Set(created);
}

void PlayerSkin::AttachProps() {
  if (!mySkinData) return;
  auto place = [&](const std::vector<std::string>& props, engine::GameObject* point) {
    if (!point) return;
    for (const auto& prop : props) {
      app().Instantiate(prop, engine::Vec3(0.0f), engine::QuatIdentity(), point);
    }
  };
  place(mySkinData->propsData.faceProps, faceTransfrom.Get());
  place(mySkinData->propsData.headProps, headTransfrom.Get());
  place(mySkinData->propsData.bodyProps, bodyTransfrom.Get());
}

}  // namespace game
