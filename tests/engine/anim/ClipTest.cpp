/*
 * Checks that keyed animation curves, grouped into clips, drive the properties of an object and
 * its children as simulated time passes. The fixture tests add a player to an object, start a clip
 * by name or by activating the object, advance the app, and read the animated components back.
 * Expected values are worked out from the keys, so they depend on the app stepping in frames of
 * 0.02 s. The table below them feeds single curves directly, without an app, and the last test
 * covers clip documents that must not load.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "tests/support/PeerHarness.h"

namespace {

using engine::AnimationClip;
using engine::AnimationCurve;
using engine::Interpolation;

class Clips : public ::testing::Test {
 protected:
  // The order of these three members matters: the app is built from the folder and the scope from
  // the app, and destruction runs in reverse, so the folder outlives the app that uses it.
  testing_support::TempDir dir;
  engine::App app{testing_support::TestAppOptions(dir)};
  engine::AppScope scope{app};
};

TEST_F(Clips, AShowClipFadesAPanelInOverSimulatedTime) {
  auto& panel = app.CreateObject("Banner");
  auto& group = panel.AddComponent<engine::CanvasGroup>();
  // A start value that is neither the clip's first alpha (0) nor its last (1), so the check right
  // after Play can only pass if the clip wrote the property.
  group.alpha = 0.3f;
  auto& player = panel.AddComponent<engine::ClipPlayer>();
  std::vector<std::string> finished;
  // The listener holds a reference to a local vector, so the app must not tick once the test body
  // has returned.
  player.onFinished.AddListener([&](const std::string& name) { finished.push_back(name); });
  EXPECT_FLOAT_EQ(player.ClipLength("Show"), 0.5f);  // read from the content folder
  ASSERT_TRUE(player.Play("Show"));
  EXPECT_FLOAT_EQ(group.alpha, 0.0f);  // the first frame is applied at once
  app.RunSeconds(0.26);                // 13 frames of 0.02 s
  // Alpha rises linearly from 0 to 1 over the 0.5 s clip: 0.26 / 0.5 = 0.52.
  EXPECT_NEAR(group.alpha, 0.52f, 1e-4);
  EXPECT_TRUE(player.IsPlaying("Show"));
  EXPECT_TRUE(finished.empty());
  // The total is now 0.56 s, past the end at 0.5 s. The last keys must stay applied and the
  // listener must have been told exactly once.
  app.RunSeconds(0.3);
  EXPECT_FLOAT_EQ(group.alpha, 1.0f);
  EXPECT_NEAR(panel.transform().localScale().x, 1.0f, 1e-6);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(finished, std::vector<std::string>{"Show"});
  // Rewinding puts the first frame back; playing again runs it anew.
  player.Rewind("Show");
  // No frame runs between Rewind and this check, so Rewind itself has to write the first keys,
  // even though the clip has already finished.
  EXPECT_FLOAT_EQ(group.alpha, 0.0f);
  EXPECT_NEAR(panel.transform().localScale().x, 0.8f, 1e-6);
}

TEST_F(Clips, ShowingALabelAgainReplaysItsClip) {
  auto& label = app.CreateObject("CountDown");
  // Inactive while it is being set up, so that the clip name and the automatic flag are in place
  // before activation looks at them.
  label.SetActive(false);
  auto& group = label.AddComponent<engine::CanvasGroup>();
  auto& player = label.AddComponent<engine::ClipPlayer>();
  player.clip = "Show";
  player.playAutomatically = true;
  label.SetActive(true);
  app.RunSeconds(1.0);
  EXPECT_FLOAT_EQ(group.alpha, 1.0f);
  // Off and on again with no frame between. Alpha stood at 1 after the first run, so reading 0
  // below shows that activation restarts the clip and applies its first frame at once.
  label.SetActive(false);
  label.SetActive(true);
  EXPECT_TRUE(player.IsPlaying("Show"));
  EXPECT_FLOAT_EQ(group.alpha, 0.0f);
  // The countdown waits a clip length per tick, scaled as the round needs.
  EXPECT_FLOAT_EQ(player.ClipLength(player.currentClip()) * 1.425f, 0.7125f);
}

TEST_F(Clips, LengthsOfAddedClipsAndUnknownOnes) {
  auto& object = app.CreateObject("Tick");
  auto& player = object.AddComponent<engine::ClipPlayer>();
  AnimationClip tick;
  tick.name = "CountDownTick";
  // A clip without curves still has a length when one is set by hand; the player reports it as
  // given.
  tick.length = 0.7f;
  player.AddClip(tick);
  EXPECT_FLOAT_EQ(player.ClipLength("CountDownTick"), 0.7f);
  // Must exist before the failing calls, as it is what the error line is looked up in. An unknown
  // clip has length 0 and refuses to play rather than throwing.
  engine::LogCapture log(app.log());
  EXPECT_FLOAT_EQ(player.ClipLength("NoSuchClip"), 0.0f);
  EXPECT_FALSE(player.Play("NoSuchClip"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Anim/Clips/NoSuchClip"));
}

TEST_F(Clips, ClipsAnimateTransformColourActiveAndRectsOfChildren) {
  auto& root = app.CreateObject("Root");
  auto& child = app.CreateObject("Icon");
  child.transform().SetParent(&root.transform(), false);
  auto& image = child.AddComponent<engine::Image>();
  auto& rt = child.AddComponent<engine::RectTransform>();
  // Paths are relative to the object that holds the player, and an empty path means that object
  // itself. The last two curves name a child and a property that do not exist; the others must
  // still be applied. Alpha ends up in the image's colour here, as the icon has no CanvasGroup.
  auto clip = AnimationClip::FromJson(nlohmann::json::parse(R"({
    "name": "Pulse", "length": 1, "curves": [
      {"path": "Icon", "property": "color.r", "keys": [[0, 1], [1, 0]]},
      {"path": "Icon", "property": "alpha", "keys": [[0, 1], [1, 0.5]]},
      {"path": "Icon", "property": "anchoredPosition.y", "keys": [[0, 0], [1, 100]]},
      {"path": "Icon", "property": "fillAmount", "keys": [[0, 0], [1, 1]]},
      {"path": "", "property": "position.x", "keys": [[0, 0], [1, 10]]},
      {"path": "", "property": "rotation.z", "keys": [[0, 0], [1, 90]]},
      {"path": "Icon", "property": "active", "interpolation": "Constant", "keys": [[0, 1], [0.75, 0]]},
      {"path": "Missing", "property": "alpha", "keys": [[0, 1]]},
      {"path": "", "property": "no.such", "keys": [[0, 1]]}
    ]})"));
  auto& player = root.AddComponent<engine::ClipPlayer>();
  player.AddClip(clip);
  player.Play("Pulse");
  app.RunSeconds(0.5);
  EXPECT_NEAR(image.color.x, 0.5f, 1e-4);
  // Halfway from 1 to 0.5: 1 - 0.5 * 0.5 = 0.75.
  EXPECT_NEAR(image.color.w, 0.75f, 1e-4);
  EXPECT_NEAR(rt.anchoredPosition.y, 50.0f, 1e-3);
  EXPECT_NEAR(image.fillAmount, 0.5f, 1e-4);
  EXPECT_NEAR(root.transform().localPosition().x, 5.0f, 1e-4);
  EXPECT_NEAR(root.transform().localEulerAngles().z, 45.0f, 1e-3);
  EXPECT_TRUE(child.activeSelf());
  // Reaches 0.8 s, past the key at 0.75 s. A constant curve holds 1 until that key and then drops
  // to 0, which is why the child was still active at 0.5 s.
  app.RunSeconds(0.3);
  EXPECT_FALSE(child.activeSelf());
}

TEST_F(Clips, ALoopingClipWrapsAround) {
  auto& object = app.CreateObject("Spinner");
  auto clip = AnimationClip::FromJson(nlohmann::json::parse(
      R"({"name": "Spin", "loop": true, "curves": [{"property": "position.y", "keys": [[0, 0], [0.4, 4]]}]})"));
  EXPECT_FLOAT_EQ(clip.length, 0.4f);  // from the last key
  auto& player = object.AddComponent<engine::ClipPlayer>();
  player.AddClip(clip);
  player.Play("Spin");
  app.RunSeconds(0.5);
  // 0.5 s into a 0.4 s loop is 0.1 s into the second round: 4 * 0.1 / 0.4 = 1.
  EXPECT_NEAR(object.transform().localPosition().y, 1.0f, 1e-3);
  EXPECT_TRUE(player.isPlaying());
}

struct CurveCase {
  // Also becomes the test's name suffix, so it must be unique in the table and hold only letters,
  // digits and underscores.
  std::string name;
  Interpolation interpolation;
  float time;
  float value;
};

class CurveTable : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveTable, EvaluatesBetweenAndBeyondKeys) {
  const auto& c = GetParam();
  AnimationCurve curve;
  curve.interpolation = c.interpolation;
  // A peak of 10 at time 1 between zeros at 0 and 2, so rising, falling and out-of-range times
  // each give a distinct answer.
  curve.keys = {{0, 0}, {1, 10}, {2, 0}};
  EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-4) << c.name;
}

// On the falling side, 1.25 gives 10 - 0.25 * 10 = 7.5. Times before the first or after the last
// key take that key's value instead of extrapolating. A constant curve keeps the earlier key until
// the next one is reached exactly: 0 at 0.99, 10 at 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CurveTable,
    ::testing::Values(CurveCase{"linear_mid", Interpolation::Linear, 0.5f, 5},
                      CurveCase{"linear_down", Interpolation::Linear, 1.25f, 7.5f},
                      CurveCase{"before_first", Interpolation::Linear, -3, 0},
                      CurveCase{"after_last", Interpolation::Linear, 9, 0},
                      CurveCase{"constant_holds", Interpolation::Constant, 0.99f, 0},
                      CurveCase{"constant_at_key", Interpolation::Constant, 1, 10},
                      CurveCase{"smooth_ends_flat", Interpolation::Smooth, 0.5f, 5},
                      CurveCase{"smooth_peak", Interpolation::Smooth, 1, 10}),
    [](const auto& info) { return info.param.name; });

// In turn: an array instead of an object, a curve without a property, a key with a time but no
// value, a negative length, and an interpolation called Bouncy.
TEST(ClipDocuments, BadDocumentsAreRejectedWithAReason) {
  for (const char* bad :
       {R"([1, 2])", R"({"curves": [{"keys": [[0, 1]]}]})",
        R"({"curves": [{"property": "alpha", "keys": [[0]]}]})", R"({"length": -1})",
        R"({"curves": [{"property": "alpha", "interpolation": "Bouncy", "keys": []}]})"}) {
    // The texts must stay well-formed JSON. The JSON library's own exceptions do not derive from
    // std::runtime_error, so a syntax error here would fail the test instead of passing it.
    EXPECT_THROW(AnimationClip::FromJson(nlohmann::json::parse(bad)), std::runtime_error) << bad;
  }
}

}  // namespace
