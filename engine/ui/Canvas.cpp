/*
 * Places a UI tree on the screen: it converts between canvas units and pixels, runs the layout
 * controllers and lists elements in drawing order. Conversions all go through scaleFactor(), which
 * reads the screen size afresh on each call. RootCanvases gives the sorted list that layout, and
 * any caller that draws or hit-tests, can walk.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <functional>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/Screen.h"

namespace engine {

void Canvas::DescribeFields(Fields& f) {
  f("sortingOrder", sortingOrder);
}

bool Canvas::isRootCanvas() const {
  // Disabled canvases on the way up do not count, so a canvas below one still acts as a root.
  for (GameObject* o = gameObject().parent(); o; o = o->parent()) {
    if (auto* c = o->GetComponent<Canvas>(); c && c->enabled()) return false;
  }
  return true;
}

float Canvas::scaleFactor() const {
  auto* scaler = GetComponent<CanvasScaler>();
  if (!scaler || !scaler->enabled()) return 1.0f;
  float factor = scaler->ScaleFactorFor(Screen::Of(app()).size());
  // Falling back to 1 keeps size() and ScreenToCanvas from dividing by zero.
  return factor > 0.0f ? factor : 1.0f;
}

Vec2 Canvas::size() const {
  return Screen::Of(app()).size() / scaleFactor();
}

Rect Canvas::CanvasToScreen(Rect r) const {
  float s = scaleFactor();
  float screenHeight = static_cast<float>(Screen::Of(app()).height());
  // Canvas y grows upwards and screen y downwards, so the rectangle's top edge, y + height,
  // becomes its screen y. At scale 2 on a screen 720 high, y 10 and height 50 give 720 - 120 =
  // 600, with height 100.
  return {r.x * s, screenHeight - (r.y + r.height) * s, r.width * s, r.height * s};
}

Vec2 Canvas::CanvasToScreen(Vec2 p) const {
  float s = scaleFactor();
  return {p.x * s, static_cast<float>(Screen::Of(app()).height()) - p.y * s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 p) const {
  float s = scaleFactor();
  return {p.x / s, (static_cast<float>(Screen::Of(app()).height()) - p.y) / s};
}

namespace {

void LayoutTree(GameObject& object) {
  if (!object.activeSelf() || object.destroying()) return;
  std::vector<LayoutController*> controllers;
  for (auto& component : object.components()) {
    if (!component->isActiveAndEnabled()) continue;
    if (auto* controller = dynamic_cast<LayoutController*>(component.get())) {
      controllers.push_back(controller);
    }
  }
  std::stable_sort(controllers.begin(), controllers.end(),
                   [](auto* a, auto* b) { return a->layoutPriority() < b->layoutPriority(); });
  // An object's own controllers run before its children are visited, so children are laid out
  // inside a parent that already has its size.
  for (auto* controller : controllers) controller->ApplyLayout();
  auto children = object.children();
  for (auto& child : children) LayoutTree(*child);
}

void CollectDrawOrder(GameObject& object, std::vector<GameObject*>& out) {
  if (!object.activeSelf() || object.destroying()) return;
  out.push_back(&object);
  for (auto& child : object.children()) CollectDrawOrder(*child, out);
}

}  // namespace

void Canvas::UpdateLayout() {
  if (gameObject().activeInHierarchy()) LayoutTree(gameObject());
}

std::vector<GameObject*> Canvas::ElementsInDrawOrder() const {
  std::vector<GameObject*> out;
  if (gameObject().activeInHierarchy()) CollectDrawOrder(gameObject(), out);
  return out;
}

Canvas* Canvas::RootCanvasOf(const GameObject& object) {
  Canvas* found = nullptr;
  for (const GameObject* o = &object; o; o = o->parent()) {
    // The walk goes on to the top, so the last match, the outermost one, wins.
    if (auto* c = o->GetComponent<Canvas>(); c && c->enabled()) found = c;
  }
  return found;
}

std::vector<Canvas*> Canvas::RootCanvases(const App& app) {
  std::vector<Canvas*> roots;
  for (Canvas* c : app.FindObjectsOfType<Canvas>()) {
    if (c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
  }
  // The stable sort leaves canvases with equal sortingOrder in the order they were found.
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return roots;
}

void Canvas::UpdateAllLayouts(const App& app) {
  for (Canvas* c : RootCanvases(app)) c->UpdateLayout();
}

}  // namespace engine
