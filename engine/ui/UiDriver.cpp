/*
 * Turns simple actions such as click, drag and type into scripted input, then ticks the App far
 * enough for that input to be played. Paths become screen points through ScreenCenterOf, and
 * ClickButton and TypeInto build on it and on ClickAt.
 */
#include "engine/ui/UiDriver.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace engine {

std::optional<Vec2> ScreenCenterOf(App& app, std::string_view path) {
  EventSystem::Of(app);
  AppScope scope(app);
  GameObject* object = app.Find(path);
  if (!object || !object->activeInHierarchy()) return std::nullopt;
  // Layouts are brought up to date first, so the frame read below reflects changes made since the
  // last tick.
  Canvas::UpdateAllLayouts(app);
  Canvas* canvas = Canvas::RootCanvasOf(*object);
  auto frame = RectTransform::FrameOf(*object);
  if (!canvas || !frame) return std::nullopt;
  return canvas->CanvasToScreen(frame->CanvasRect()).center();
}

void ClickAt(App& app, Vec2 screenPoint) {
  EventSystem::Of(app);
  auto& script = Input::Of(app).Scripted();
  script.MoveMouse(screenPoint);
  script.MouseDown(screenPoint);
  // The release is set one frame after the press, hence two ticks.
  script.MouseUp(screenPoint, 0, 1);
  app.Tick(2);
}

bool ClickButton(App& app, std::string_view path) {
  auto center = ScreenCenterOf(app, path);
  if (!center) return false;
  ClickAt(app, *center);
  return true;
}

void DragTouch(App& app, int fingerId, Vec2 from, Vec2 to, int steps, bool release) {
  EventSystem::Of(app);
  auto& script = Input::Of(app).Scripted();
  steps = std::max(1, steps);
  script.TouchDown(fingerId, from);
  for (int i = 1; i <= steps; ++i) {
    // With 4 steps, t is 0.25, 0.5, 0.75 and 1, so the last move lands on the end point.
    float t = static_cast<float>(i) / static_cast<float>(steps);
    script.TouchMove(fingerId, from + (to - from) * t, i);
  }
  if (release) script.TouchUp(fingerId, to, steps + 1);
  // Frame 0 is the press and frames 1 to steps are the moves; a release adds one more. 4 steps
  // take 6 ticks with it, 5 without.
  app.Tick(steps + (release ? 2 : 1));
}

bool TypeInto(App& app, std::string_view path, const std::string& text) {
  if (!ClickButton(app, path)) return false;
  Input::Of(app).Scripted().TypeText(text);
  app.Tick(1);
  return true;
}

}  // namespace engine
