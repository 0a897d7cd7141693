/*
 * Loads a menu scene from JSON and checks that it behaves like one built in code: it is scaled,
 * laid out, drawn and clicked by path. The fixture registers the UI component types, creates the
 * app and sets a 2560 by 1440 screen; each test then adds a scene document under a name and loads
 * it by that name. Menu supplies the shared document, and the failure test edits a copy of it, so
 * its structure and the order of its entries matter to both tests.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiDriver.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/support/PeerHarness.h"

namespace {

using nlohmann::json;

// Returns a fresh document on each call, so a test may change its copy freely. The Toggle names
// its graphic by a full scene path, to a child that is declared after it; renaming an object on
// that path means changing the field too.
json Menu() {
  return json::parse(R"({"objects": [
    {"name": "Canvas", "components": [
      {"type": "Canvas"},
      {"type": "CanvasScaler", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}}],
     "children": [
      {"name": "Panel", "components": [
         {"type": "RectTransform", "fields": {"sizeDelta": [400, 300]}},
         {"type": "CanvasGroup", "fields": {"alpha": 0.5}},
         {"type": "VerticalLayoutGroup", "fields": {"spacing": 20, "childAlignment": "MiddleCenter",
            "childControlWidth": false, "childControlHeight": false,
            "childForceExpandWidth": false, "childForceExpandHeight": false}}],
       "children": [
         {"name": "Play", "components": [
            {"type": "RectTransform", "fields": {"sizeDelta": [200, 60]}},
            {"type": "Image", "fields": {"color": [0.2, 0.8, 0.2, 1]}},
            {"type": "Button"}],
          "children": [{"name": "Label", "components": [
            {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
            {"type": "Text", "fields": {"text": "<b>PLAY</b>", "fontSize": 32, "alignment": "MiddleCenter"}}]}]},
         {"name": "Sound", "components": [
            {"type": "RectTransform", "fields": {"sizeDelta": [200, 60]}},
            {"type": "Image"},
            {"type": "Toggle", "fields": {"isOn": true, "graphic": "Canvas/Panel/Sound/Check"}}],
          "children": [{"name": "Check", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}
       ]}
     ]}
  ]})");
}

class SceneFiles : public ::testing::Test {
 protected:
  SceneFiles() {
    auto registry = std::make_shared<engine::ComponentRegistry>();
    // Scene documents name components by type string, so the types are registered before a scene
    // that uses them is loaded.
    engine::RegisterUiComponents(*registry);
    app = std::make_unique<engine::App>(testing_support::TestAppOptions(dir, registry));
    scope = std::make_unique<engine::AppScope>(*app);
    engine::InstallUi(*app);
    engine::Screen::Of(*app).SetResolution(2560, 1440);
  }
  // Members are destroyed in reverse order: scope, then the app it refers to, then the directory
  // the app's options were made from.
  testing_support::TempDir dir;
  std::unique_ptr<engine::App> app;
  std::unique_ptr<engine::AppScope> scope;
};

TEST_F(SceneFiles, AMenuFromDataIsLaidOutAndClickedByPath) {
  app->scenes().AddSceneDocument("Menu", Menu());
  ASSERT_TRUE(app->scenes().LoadSceneImmediately("Menu"));
  auto* canvas = app->Find("Canvas")->GetComponent<engine::Canvas>();
  // 2560 / 1280 and 1440 / 720 are both 2, so the scale is 2 however width and height are
  // weighted.
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
  auto* play = app->Find("Canvas/Panel/Play")->GetComponent<engine::Button>();
  ASSERT_NE(play, nullptr);
  int clicks = 0;
  play->onClick.AddListener([&] { ++clicks; });
  EXPECT_TRUE(engine::ClickButton(*app, "Canvas/Panel/Play"));
  EXPECT_EQ(clicks, 1);
  // Two 60-high rows 20 apart, centred in the panel: Play's centre is 40 above the middle.
  auto center = engine::ScreenCenterOf(*app, "Canvas/Panel/Play");
  ASSERT_TRUE(center);
  EXPECT_NEAR(center->x, 1280, 1e-3);
  // Screen y grows downwards, so above the middle means subtracting: 40 canvas units at scale 2
  // are 80 pixels, giving 640.
  EXPECT_NEAR(center->y, 720 - 40 * 2, 1e-3);
  auto* label = app->Find("Canvas/Panel/Play/Label")->GetComponent<engine::Text>();
  EXPECT_EQ(label->PlainText(), "PLAY");
  // The bold tags are markup: they vanish from the plain text and show up as the style of the
  // first run.
  EXPECT_TRUE(label->Runs()[0].style.bold);
  EXPECT_NEAR(label->DrawColor().w, 0.5f, 1e-6);  // the panel's group halves it

  auto* sound = app->Find("Canvas/Panel/Sound")->GetComponent<engine::Toggle>();
  EXPECT_TRUE(sound->isOn());
  // The same driver call works on a Toggle, and one click flips it from the loaded on state to
  // off.
  EXPECT_TRUE(engine::ClickButton(*app, "Canvas/Panel/Sound"));
  EXPECT_FALSE(sound->isOn());
  // Switching off hides the graphic object, so a path lookup in the active scene no longer finds
  // it.
  EXPECT_FALSE(app->scenes().activeScene().Find("Canvas/Panel/Sound/Check"));
}

TEST_F(SceneFiles, ABadFieldValueNamesTheField) {
  json doc = Menu();
  // The indices pick Canvas, then Panel, then its third component, the VerticalLayoutGroup.
  // Reordering Menu would put the bad value on another component without any error here, since a
  // non-const json lookup creates missing keys.
  doc["objects"][0]["children"][0]["components"][2]["fields"]["childAlignment"] =
      "Centre";  // misspelt
  app->scenes().AddSceneDocument("Bad", doc);
  // Opened before the load so that it sees the messages the load writes.
  engine::LogCapture log(app->log());
  EXPECT_FALSE(app->scenes().LoadSceneImmediately("Bad"));
  EXPECT_TRUE(log.Contains("childAlignment"));
}

}  // namespace
