/*
 * Dresses a character built from the Player template in a single app, without a network, and
 * checks the resulting meshes, colours, attached models and walk effect. Spawn creates the
 * character and runs its first frame; Dress then changes its items and runs one more, since
 * replaced objects leave only at the end of a frame. PlayerSkin shares state with PlayerMovement,
 * which holds the walk effect and the speed and jump values that some tests compare. Expected
 * records and colours come from the app's own catalogue.
 */
#include "game/items/PlayerSkin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/AnimComponents.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Templates.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/render/MeshRenderer.h"
#include "game/GameComponents.h"
#include "game/items/ItemCatalogue.h"
#include "game/player/InputManager.h"
#include "game/player/PlayerMovement.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vec3;

// The real character template and catalogue on a flat ground.
class PlayerSkinTest : public ::testing::Test {
 protected:
  // Physics and animation are installed before any object is created, so they are already there
  // for the components of the character that Spawn makes later.
  PlayerSkinTest() {
    auto options = testing_support::TestAppOptions(user_, MakeGameRegistry());
    app_ = std::make_unique<engine::App>(std::move(options));
    app_->AddService(std::make_unique<engine::Physics>(*app_));
    engine::InstallAnimation(*app_);
    engine::AppScope scope(*app_);
    GameObject& ground = app_->CreateObject("Ground");
    ground.transform().SetPosition(Vec3(0, -0.5f, 0));
    ground.AddComponent<engine::BoxCollider>().SetSize(Vec3(400, 1, 400));
    app_->CreateObject("Input").AddComponent<InputManager>();
  }

  // Returns after one tick, so the character already wears its starting look and the first-frame
  // work is behind it.
  PlayerSkin& Spawn() {
    engine::AppScope scope(*app_);
    GameObject* character = app_->Instantiate("Player", Vec3(0, 0.9f, 0));
    // ASSERT_NE cannot be used here, because it returns without a value and this function must
    // return a reference.
    EXPECT_NE(character, nullptr);
    app_->Tick();
    return *character->GetComponent<PlayerSkin>();
  }

  // SetItems comes first because ApplySkin takes no arguments and works from the names stored on
  // the component.
  void Dress(PlayerSkin& skin, const char* s, const char* a, const char* e) {
    engine::AppScope scope(*app_);
    skin.SetItems(s, a, e);
    skin.ApplySkin();
    app_->Tick();  // what was replaced is gone at the end of the frame
  }

  static engine::MeshRenderer& Renderer(PlayerSkin& skin, const char* path) {
    return *skin.transform().Find(path)->gameObject().GetComponent<engine::MeshRenderer>();
  }
  // The names come in child order, so the comparisons check the order of attachment as well as
  // which models are there.
  static std::vector<std::string> ChildNames(const engine::ObjectRef& point) {
    std::vector<std::string> names;
    for (const auto& child : point.Get()->children()) names.push_back(child->name());
    return names;
  }

  testing_support::TempDir user_;
  std::unique_ptr<engine::App> app_;
};

TEST_F(PlayerSkinTest, ACharacterWithoutItemsWearsTheDefaultSkinAndEffect) {
  PlayerSkin& skin = Spawn();
  ASSERT_NE(skin.mySkinData, nullptr);
  EXPECT_EQ(skin.mySkinData->property.itemId, ItemCatalogue::kDefaultSkinId);
  ASSERT_NE(skin.myEffectData, nullptr);
  EXPECT_EQ(skin.myEffectData->property.itemId, ItemCatalogue::kDefaultEffectId);
  EXPECT_EQ(skin.myAccessoryData, nullptr);
}

TEST_F(PlayerSkinTest, UnknownItemNamesFallBackToTheDefaults) {
  PlayerSkin& skin = Spawn();
  Dress(skin, "Tiger", "Crown", "Flames");
  ASSERT_EQ(skin.mySkinData->property.itemName, "Tiger");
  Dress(skin, "No Such Skin", "No Such Hat", "No Such Effect");
  EXPECT_EQ(skin.mySkinData->property.itemName, "Classic");
  EXPECT_EQ(skin.myAccessoryData, nullptr);
  EXPECT_EQ(skin.myEffectData->property.itemName, "Dust");
  // Checks the scene and not only the data: the crown's object must have left the head, not just
  // the accessory pointer been cleared.
  EXPECT_TRUE(ChildNames(skin.headTransfrom).empty()) << "the crown went with the tiger";
}

TEST_F(PlayerSkinTest, EveryPartWearsItsShapeAndItsPatternsUnderTheMainColour) {
  PlayerSkin& skin = Spawn();
  Dress(skin, "Robot", "", "");
  engine::MeshRenderer& head = Renderer(skin, "Body/Hips/Chest/Head/Mesh");
  EXPECT_EQ(head.mesh, engine::PrimitiveType::Box);
  EXPECT_EQ(head.texture, "Textures/Items/Checks");
  // The expected colour is looked up in the catalogue, so recolouring the material does not break
  // the test.
  auto main = ItemCatalogue::Of(*app_).FindMaterial(skin.mySkinData->mainMaterial);
  ASSERT_TRUE(main);
  EXPECT_EQ(head.color, main->color);
  for (const char* leg : {"Body/Hips/LegL/Mesh", "Body/Hips/LegR/Mesh"}) {
    EXPECT_EQ(Renderer(skin, leg).mesh, engine::PrimitiveType::Cylinder) << leg;
  }
  // Arms take the body's colour and keep their shape.
  EXPECT_EQ(Renderer(skin, "Body/Hips/Chest/ArmL/Mesh").mesh, engine::PrimitiveType::Capsule);
  EXPECT_EQ(Renderer(skin, "Body/Hips/Chest/ArmL/Mesh").color, main->color);
  EXPECT_EQ(ChildNames(skin.headTransfrom), std::vector<std::string>{"Item_Antenna"});
  EXPECT_EQ(ChildNames(skin.faceTransfrom), std::vector<std::string>{"Item_Visor"});
}

TEST_F(PlayerSkinTest, APartWithTwoPatternsEndsWithThreeMaterialsTheMainOneLast) {
  SkinData skin;
  skin.mainMaterial = "Materials/SkinTiger";
  skin.body.textureMaterial = {"Materials/PatternStripes", "Materials/PatternDots"};
  // The patterns keep their listed order and the main material follows them, so two patterns give
  // three entries. The call needs only the data, no character.
  EXPECT_EQ(PlayerSkin::PartMaterials(skin, skin.body),
            (std::vector<std::string>{"Materials/PatternStripes", "Materials/PatternDots",
                                      "Materials/SkinTiger"}));
  // The head lists no patterns, so the main material is all that remains.
  EXPECT_EQ(PlayerSkin::PartMaterials(skin, skin.head),
            std::vector<std::string>{"Materials/SkinTiger"});
}

TEST_F(PlayerSkinTest, AFaceAccessoryAppliedTwiceLeavesOneModel) {
  PlayerSkin& skin = Spawn();
  Dress(skin, "Classic", "Sunglasses", "Dust");
  {
    engine::AppScope scope(*app_);
    // The attachment point follows from the worn accessory; for the sunglasses it must be the
    // face.
    GameObject* face = skin.GetAccessoryTransfrom();
    ASSERT_EQ(face, skin.faceTransfrom.Get());
    // With the model from Dress, the two calls here make three applications, two of them in one
    // frame. Each has to remove its predecessor even though no frame has ended between them.
    skin.ApplyAccessory(*skin.myAccessoryData, *face, skin.myAccessoryData->accessoryPos);
    skin.ApplyAccessory(*skin.myAccessoryData, *face, skin.myAccessoryData->accessoryPos);
  }
  // The removed models are still children until the frame ends, so counting before this tick would
  // find too many.
  app_->Tick();
  EXPECT_EQ(ChildNames(skin.faceTransfrom), std::vector<std::string>{"Item_Sunglasses"});
}

TEST_F(PlayerSkinTest, TheEffectBecomesTheWalkEffectUnderTheSkeleton) {
  PlayerSkin& skin = Spawn();
  Dress(skin, "Classic", "", "Flames");
  GameObject* effect = skin.effect.Get();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->name(), "Effect_Flames");
  EXPECT_EQ(effect->transform().parent(), skin.transform().Find("Body/Hips"));
  EXPECT_FALSE(effect->activeSelf()) << "shown only while running";
  auto* movement = skin.GetComponent<PlayerMovement>();
  // Both components must refer to the same object. If only PlayerSkin were updated, PlayerMovement
  // would be left with the effect that was replaced.
  EXPECT_EQ(movement->walkEffect.Get(), effect);
  // A second dressing replaces it.
  Dress(skin, "Classic", "", "Bubbles");
  EXPECT_EQ(movement->walkEffect.Get()->name(), "Effect_Bubbles");
  // An old effect left behind would make this six.
  EXPECT_EQ(skin.transform().Find("Body/Hips")->gameObject().children().size(), 5u)
      << "its mesh, Chest, LegL, LegR and one effect";
}

TEST_F(PlayerSkinTest, ADisplayCharacterDressesFullyOnItsFirstFrame) {
  engine::AppScope scope(*app_);
  // As a screen's scene places one: the template with the items set.
  app_->templates().Add("DisplayBee", nlohmann::json::parse(R"({"object": {
    "template": "Player", "overrides": [{"component": "PlayerSkin", "fields": {
      "skinName": "Bee", "accessoryName": "Cape", "effectName": "Hearts", "dressOnStart": true}}]}})"));
  GameObject* character = app_->Instantiate("DisplayBee", Vec3(0, 0.9f, 0));
  ASSERT_NE(character, nullptr);
  auto& skin = *character->GetComponent<PlayerSkin>();
  // Nothing calls Dress here, so dressOnStart has to do all the dressing within this single tick.
  app_->Tick();
  EXPECT_EQ(ChildNames(skin.headTransfrom), std::vector<std::string>{"Item_BeeAntennae"});
  // The Cape is the accessory and the wings come with the Bee skin. Both hang from the body, and
  // the order of the two is part of the check.
  EXPECT_EQ(ChildNames(skin.bodyTransfrom),
            (std::vector<std::string>{"Item_Cape", "Item_BeeWings"}));
  EXPECT_EQ(character->GetComponent<PlayerMovement>()->walkEffect.Get()->name(), "Effect_Hearts");
}

TEST_F(PlayerSkinTest, DressingAgainDoesNotAddTheBonusAgain) {
  PlayerSkin& skin = Spawn();
  auto* movement = skin.GetComponent<PlayerMovement>();
  // Taken after the first frame, when the bonus of the starting look is already settled.
  float speed = movement->maxSpeed;
  float jump = movement->jumpForce;
  Dress(skin, "Astronaut", "Jetpack", "Dust");
  // Worn from creation, these two items would add 4 to the speed and 50 to the jump force. Put on
  // later they must change neither, or repeated dressing would make a character ever faster.
  EXPECT_EQ(movement->maxSpeed, speed);
  EXPECT_EQ(movement->jumpForce, jump);
}

}  // namespace
}  // namespace game
