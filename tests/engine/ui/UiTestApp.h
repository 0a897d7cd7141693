#pragma once

#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UiComponents.h"
#include "tests/support/PeerHarness.h"

namespace ui_test {

// One App with the UI services on a screen of a chosen size, and helpers that build elements.
class UiTestApp {
 public:
  explicit UiTestApp(int width = 1280, int height = 720)
      : app(testing_support::TestAppOptions(dir)), scope(app) {
    engine::InstallUi(app);
    engine::Screen::Of(app).SetResolution(width, height);
  }

  engine::GameObject& MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
    auto& object = app.CreateObject(name);
    object.AddComponent<engine::Canvas>().sortingOrder = sortingOrder;
    return object;
  }

  // A child element placed at anchoredPosition from its anchors, with a size.
  engine::RectTransform& Element(engine::GameObject& parent, const std::string& name,
                                 engine::Vec2 position, engine::Vec2 size,
                                 engine::Vec2 anchorMin = {0.5f, 0.5f},
                                 engine::Vec2 anchorMax = {0.5f, 0.5f}) {
    auto& object = app.CreateObject(name);
    object.transform().SetParent(&parent.transform(), false);
    auto& rt = object.AddComponent<engine::RectTransform>();
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    return rt;
  }

  testing_support::TempDir dir;
  engine::App app;
  engine::AppScope scope;
};

}  // namespace ui_test
