// Scene moves: by themselves after a delay, never from an object named "SceneLoading", and with
// the load's progress on the loading overlay, the new scene held back until it is built.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "game/lobby/MoveScene.h"
#include "game/match/RunTimeManager.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;

// Builds one scene object whose MoveScene opens "Target" 1 s after it starts. Both movers in these
// tests get the same fields, so the object's name is the one thing that can make them behave
// differently.
json Mover(const std::string& name, bool automatic) {
  return {{"name", name},
          {"components",
           json::array(
               {{{"type", "MoveScene"},
                 {"fields", {{"auto", automatic}, {"moveAfter", 1}, {"SceneName", "Target"}}}}})}};
}

// Registers two scenes but loads neither: each test loads "Start" itself, which holds a canvas, an
// ordinary mover and one with the loader's name, both set to move by themselves.
class Moves : public ::testing::Test {
 protected:
  Moves() {
    auto options = testing_support::TestAppOptions(dir_, game::MakeGameRegistry());
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::AppScope scope(*app_);
    engine::InstallUi(*app_);
    json canvas = {
        {"name", "Canvas"},
        {"components", json::array({{{"type", "Canvas"}}, {{"type", "RectTransform"}}})}};
    // A target with enough objects that its load takes several frames.
    json many = json::array();
    for (int i = 0; i < 400; ++i) many.push_back({{"name", "Block" + std::to_string(i)}});
    app_->scenes().AddSceneDocument("Target", {{"objects", many}});
    app_->scenes().AddSceneDocument(
        "Start", {{"objects", json::array({canvas, Mover("Mover", true),
                                           Mover(game::MoveScene::kLoaderName, true)})}});
  }
  engine::App& app() { return *app_; }
  void Tick(int frames) {
    engine::AppScope scope(*app_);
    app_->Tick(frames);
  }
  std::string Scene() const { return app_->scenes().activeSceneName(); }

  // Declared before app_ so that it is built first and destroyed last: the app is given this
  // folder in its options and must be gone before the folder is.
  testing_support::TempDir dir_;
  std::unique_ptr<engine::App> app_;
};

TEST_F(Moves, AnAutomaticMoveWaitsItsDelayAndTheLoaderNeverMovesByItself) {
  engine::AppScope scope(app());
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Start"));
  // A tick is 0.02 s, so 40 ticks stop short of the 1 s delay, which takes 50.
  Tick(40);  // 0.8 s
  EXPECT_EQ(Scene(), "Start");
  // Only the mover goes: without it the loader alone would stay.
  app().Destroy(*app().Find("Mover"));
  // Another 4 s, well past the loader's own delay, so staying in "Start" is down to its name and
  // not to the time.
  Tick(200);
  EXPECT_EQ(Scene(), "Start");
}

TEST_F(Moves, TheMoverOpensItsSceneAfterTheDelay) {
  engine::AppScope scope(app());
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Start"));
  // 1.6 s: 50 ticks for the delay, which leaves about 30 for loading the 400 objects over several
  // frames.
  Tick(80);
  EXPECT_EQ(Scene(), "Target");
}

TEST_F(Moves, ALoadWithProgressShowsTheOverlayAndActivatesOnceBuilt) {
  engine::AppScope scope(app());
  ASSERT_TRUE(app().scenes().LoadSceneImmediately("Start"));
  // With the automatic mover gone, the LoadScene call below is the one thing that can change the
  // scene.
  app().Destroy(*app().Find("Mover"));
  app().Instantiate("RunTimeManager");
  Tick(1);
  // Opened before the load starts, so that its progress lines are captured.
  engine::LogCapture log(app().log());
  auto* loader = app().Find(game::MoveScene::kLoaderName)->GetComponent<game::MoveScene>();
  loader->LoadScene();
  bool overlaySeen = false;
  // Below an empty bar's 0, so the first reading passes the comparison.
  float lastFill = -1.0f;
  // The limit of 200 ticks turns a load that never finishes into a failed check below instead of
  // an endless loop.
  for (int i = 0; i < 200 && Scene() != "Target"; ++i) {
    Tick(1);
    auto* match = game::RunTimeManager::Instance();
    // Looked up again after each tick, as the overlay may not be up yet or may already be gone,
    // and a pointer kept from an earlier frame could dangle.
    engine::GameObject* overlay = match ? match->uiLoadingScreen.Get() : nullptr;
    if (!overlay) continue;
    overlaySeen = true;
    auto* fill = overlay->transform().Find("Bar/Fill");
    ASSERT_NE(fill, nullptr);
    float now = fill->gameObject().GetComponent<engine::Image>()->fillAmount;
    EXPECT_GE(now, lastFill) << "the bar never goes back";
    lastFill = now;
  }
  EXPECT_EQ(Scene(), "Target");
  // Without this the test could pass with the loop skipping its fill checks in every frame.
  EXPECT_TRUE(overlaySeen);
  EXPECT_TRUE(log.Contains("Pro :"));
  // Hidden when the scene is allowed to show.
  EXPECT_EQ(game::RunTimeManager::Instance()->uiLoadingScreen.Get(), nullptr);
}

}  // namespace
