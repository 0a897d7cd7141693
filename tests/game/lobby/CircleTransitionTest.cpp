// The circle transition: a picture of the screen, taken once the frame is drawn, goes into the
// transition's first child; the background shows and the opening clip plays.
#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/anim/ClipPlayer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/render/ScreenPicture.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "game/lobby/CircleTransition.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/TempDir.h"

namespace {

using nlohmann::json;

// Builds a one-scene app from JSON and walks the transition through one opening and one closing,
// playing the drawing layer's part by completing the queued picture request itself. Control goes
// from the open call through a short delay to a queued request. Only when that request reports
// success do the sprite, the background and the opening clip appear.
TEST(CircleTransition, OpensOverAPictureOfTheScreenOnceItIsTaken) {
  testing_support::TempDir dir;
  engine::App app(testing_support::TestAppOptions(dir, game::MakeGameRegistry()));
  engine::AppScope scope(app);
  engine::InstallUi(app);
  json transition = {
      {"name", "Transition"},
      {"components",
       json::array(
           {{{"type", "RectTransform"}},
            {{"type", "ClipPlayer"}, {"fields", {{"clips", {"OpenCircle", "CloseCircle"}}}}},
            {{"type", "CircleTransition"}, {"fields", {{"imageBg", "Canvas/Background"}}}}})},
      {"children",
       json::array(
           {{{"name", "Picture"},
             {"components", json::array({{{"type", "RectTransform"}}, {{"type", "Image"}}})}}})}};
  // The background starts inactive, so finding it active later can only come from the transition.
  // Its path, "Canvas/Background", is what the transition's imageBg field names.
  json canvas = {{"name", "Canvas"},
                 {"components", json::array({{{"type", "Canvas"}}, {{"type", "RectTransform"}}})},
                 {"children", json::array({{{"name", "Background"},
                                            {"active", false},
                                            {"components", json::array({{{"type", "RectTransform"}},
                                                                        {{"type", "Image"}}})}},
                                           transition})}};
  app.scenes().AddSceneDocument("Spin", {{"objects", json::array({canvas})}});
  ASSERT_TRUE(app.scenes().LoadSceneImmediately("Spin"));
  auto* circle = app.Find("Canvas/Transition")->GetComponent<game::CircleTransition>();
  // Find sees active objects only; the background starts hidden.
  engine::GameObject& background = app.Find("Canvas")->transform().Find("Background")->gameObject();
  ASSERT_NE(circle, nullptr);

  circle->OpenTransition();
  circle->OpenTransition();  // one opening at a time
  // Ten ticks make 0.2 s, so one tick is 0.02 s. The five that follow bring the clock to 0.3 s,
  // which puts the request between those two moments.
  app.Tick(10);              // 0.2 s: not yet
  auto& pictures = engine::ScreenPicture::Of(app);
  EXPECT_EQ(pictures.pending(), 0u);
  app.Tick(5);
  // Exactly one request, although the opening was asked for twice: the second call must not queue
  // a picture of its own.
  ASSERT_EQ(pictures.pending(), 1u);
  EXPECT_FALSE(background.activeSelf());
  // The drawing layer takes the picture after the frame.
  for (auto& request : pictures.Take()) request.done(true);
  // One frame for the transition to act on the reported picture before the results are read.
  app.Tick(1);
  auto* picture = app.Find("Canvas/Transition/Picture")->GetComponent<engine::Image>();
  EXPECT_EQ(picture->sprite, game::CircleTransition::kPictureSprite);
  EXPECT_TRUE(background.activeSelf());
  auto* clips = app.Find("Canvas/Transition")->GetComponent<engine::ClipPlayer>();
  EXPECT_TRUE(clips->IsPlaying(game::CircleTransition::kOpenClip));
  // No tick follows this call, so the closing clip must replace the opening one within the call
  // itself.
  circle->CloseTransition();
  EXPECT_TRUE(clips->IsPlaying(game::CircleTransition::kCloseClip));
}

}  // namespace
