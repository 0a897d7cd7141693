// The demo course as content, headless: what the window shows and what the follow camera does.
#include <gtest/gtest.h>

#include <memory>

#include <glm/glm.hpp>

#include "apps/partyrun/GameSetup.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDrawList.h"
#include "engine/ui/UiDriver.h"
#include "game/player/DemoFollowCamera.h"
#include "game/player/LocalCharacter.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Vec3;

// Without a network the course plays a local copy of the character, which is all these checks
// need; the room path is played in DemoControlsTest.
class DemoScene : public ::testing::Test {
 protected:
  DemoScene() {
    auto options = testing_support::TestAppOptions(dir_, partyrun::GameSetup::MakeRegistry());
    options.dataDir = testing_support::SourceDataDir();
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::AppScope scope(*app_);
    app_->AddService(std::make_unique<engine::Physics>(*app_));
    engine::InstallUi(*app_);
  }
  void SetUp() override {
    engine::AppScope scope(*app_);
    ASSERT_TRUE(app_->scenes().LoadSceneImmediately("Demo"));
    Tick(25);
    ASSERT_NE(character(), nullptr);
  }
  void Tick(int frames) {
    engine::AppScope scope(*app_);
    app_->Tick(frames);
  }
  engine::App& app() { return *app_; }
  game::PlayerMovement* character() { return game::FindLocalCharacter(*app_); }
  engine::Camera* camera() {
    auto cameras = app_->FindObjectsOfType<engine::Camera>();
    return cameras.size() == 1 ? cameras[0] : nullptr;
  }
  // How squarely the camera looks at the character's chest (1: dead centre).
  float Aim() {
    auto& eye = camera()->transform();
    Vec3 to = character()->transform().position() - eye.position();
    return glm::dot(glm::normalize(to), eye.forward());
  }

 private:
  testing_support::TempDir dir_{"partyrun-demo-scene"};
  std::unique_ptr<engine::App> app_;
};

TEST_F(DemoScene, ShowsALitFoggyCourseWithTheCharacterInFrontOfTheCamera) {
  ASSERT_NE(camera(), nullptr);
  auto lights = app().FindObjectsOfType<engine::Light>();
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_TRUE(lights[0]->shadows);
  auto settings = app().FindObjectsOfType<engine::RenderSettings>();
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_TRUE(settings[0]->fog);
  EXPECT_GE(character()->gameObject().GetComponentsInChildren<engine::MeshRenderer>().size(), 5u);
  EXPECT_GT(Aim(), 0.95f);
  // The title, the controls line and the button's label; the touch controls stay hidden.
  int texts = 0;
  for (const auto& item : engine::BuildUiDrawList(app())) {
    texts += item.kind == engine::UiDrawItem::Kind::Text;
  }
  EXPECT_EQ(texts, 3);
}

TEST_F(DemoScene, PlayLeavesTheCourseForTheGamesFirstScene) {
  engine::AppScope scope(app());
  ASSERT_TRUE(engine::ClickButton(app(), "Canvas/PlayButton"));
  // A second press while the scene changes starts nothing more.
  engine::ClickButton(app(), "Canvas/PlayButton");
  Tick(5);
  const std::string& scene = app().scenes().activeSceneName();
  EXPECT_TRUE(scene == "Intro" || scene == "AuthUser") << scene;
  EXPECT_EQ(app().FindObjectsOfType<game::PlayerMovement>().size(), 0u);
}

TEST_F(DemoScene, TheCharacterIsFreeToRunWithoutARound) {
  EXPECT_TRUE(character()->canMove);
  EXPECT_FALSE(character()->body()->isKinematic());
  EXPECT_TRUE(character()->grounded);
  // The maps' gravity, which the character's jump and dive are tuned for.
  EXPECT_FLOAT_EQ(app().Service<engine::Physics>()->gravity().y, -20.0f);
}

TEST_F(DemoScene, TheCameraRigTrailsTheCharacterAndCatchesUp) {
  auto* rig = app().FindObjectOfType<game::DemoFollowCamera>();
  ASSERT_NE(rig, nullptr);
  // The rig is the frame movement input is read in.
  EXPECT_EQ(&rig->gameObject(), camera()->transform().parent()
                                    ? &camera()->transform().parent()->gameObject()
                                    : nullptr);
  EXPECT_EQ(character()->orientation.Get(), &rig->gameObject());
  Vec3 start = character()->transform().position();
  character()->body()->SetPosition(start + Vec3(0, 0, 6));
  Tick(1);
  float gap = glm::length(rig->transform().position() - character()->transform().position());
  EXPECT_GT(gap, 3.0f);  // it trails: no jump cut
  EXPECT_LT(gap, 6.0f);  // but it moves at once
  Tick(50);
  EXPECT_LT(glm::length(rig->transform().position() - character()->transform().position()), 0.05f);
  EXPECT_GT(Aim(), 0.95f);
}

TEST(DemoSceneWithoutRooms, ARoomServiceThatNeverAnswersLeavesALocalCopyToPlay) {
  testing_support::TempDir dir("partyrun-demo-scene");
  auto options = testing_support::TestAppOptions(dir, partyrun::GameSetup::MakeRegistry());
  options.dataDir = testing_support::SourceDataDir();
  engine::App app(std::move(options));
  engine::AppScope scope(app);
  engine::LogCapture log(app.log());
  partyrun::GameSetup setup;
  // The discard port: nothing there speaks the room protocol.
  ASSERT_TRUE(setup.AddServices(app, {"127.0.0.1:9"}));
  ASSERT_TRUE(app.scenes().LoadSceneImmediately("Demo"));
  app.Tick(50);
  EXPECT_EQ(game::FindLocalCharacter(app), nullptr);  // still waiting for the room
  app.Tick(500);                                      // past the scene's 10 s wait
  auto* character = game::FindLocalCharacter(app);
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(character->view()->ViewId(), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "plays without the room service"));
  EXPECT_TRUE(character->canMove);
}

}  // namespace
