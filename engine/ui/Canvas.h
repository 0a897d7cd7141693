#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiMath.h"

namespace engine {

class App;

// The root of a tree of UI elements drawn over the screen. The root canvas covers the whole screen;
// its size in canvas units is the screen size divided by the scale factor of its CanvasScaler.
// Canvases are drawn (and hit) in order of sortingOrder, later ones on top.
class Canvas : public Component {
 public:
  void DescribeFields(Fields& f) override;

  int sortingOrder = 0;

  // True when no enclosing object carries a canvas.
  bool isRootCanvas() const;
  float scaleFactor() const;
  Vec2 size() const;
  Rect CanvasToScreen(Rect r) const;
  Vec2 ScreenToCanvas(Vec2 screenPoint) const;
  Vec2 CanvasToScreen(Vec2 canvasPoint) const;

  // Runs every layout controller of the tree, parents first.
  void UpdateLayout();
  // Active elements of the tree in drawing order (a parent before its children, earlier siblings
  // first); what is drawn later lies on top.
  std::vector<GameObject*> ElementsInDrawOrder() const;

  // The outermost canvas above or on an object.
  static Canvas* RootCanvasOf(const GameObject& object);
  // Active root canvases of the App, in drawing order.
  static std::vector<Canvas*> RootCanvases(const App& app);
  static void UpdateAllLayouts(const App& app);
};

}  // namespace engine
