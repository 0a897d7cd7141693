/*
 * Flattens the App's canvases into one list of draw items, back to front. For each element it
 * settles colour, frame, clip and screen rectangle, dropping the element as soon as one of these
 * shows there is nothing to draw, and then copies the fields particular to an image or a text. The
 * focused image is followed directly by its outline, so elements later in the order can cover
 * both.
 */
#include "engine/ui/UiDrawList.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {

// The overlap runs from the larger of the two starts to the smaller of the two ends. {0, 0, 100,
// 50} and {60, 20, 100, 100} give {60, 20, 40, 30}. Rectangles that merely share an edge count as
// not overlapping.
std::optional<Rect> Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x);
  float y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.width, b.x + b.width);
  float y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The masks above an object, intersected; an empty intersection hides the object (returns false).
bool ClipOf(const GameObject& object, const Canvas& canvas, std::optional<Rect>& clip) {
  // Starts at the parent, so a mask on the object itself does not clip it, and ends after the
  // canvas's own object has been looked at.
  for (const GameObject* o = object.parent(); o; o = o->parent()) {
    auto* mask = o->GetComponent<RectMask2D>();
    if (mask && mask->enabled()) {
      auto frame = RectTransform::FrameOf(*o);
      if (frame) {
        Rect r = canvas.CanvasToScreen(frame->CanvasRect());
        if (clip) {
          clip = Intersect(*clip, r);
          if (!clip) return false;
        } else {
          clip = r;
        }
      }
    }
    if (o == &canvas.gameObject()) break;
  }
  return true;
}

// The keyboard focus shows as a white outline, 3 reference pixels wide, around the element.
void AddFocusOutline(UiDrawItem element, std::vector<UiDrawItem>& items) {
  constexpr float kWidth = 3.0f;
  // At scale 2 the line is 6 pixels wide; at 0.2 it would be 0.6, so it is held at 1.
  float w = std::max(1.0f, kWidth * element.scaleFactor);
  // The element is a copy because the caller passes items.back(), and a reference to that would
  // dangle once push_back reallocates the vector.
  const Rect& r = element.rect;
  // The top and bottom strips run w past each end to fill the corners, and the side strips span
  // just the height, so none overlap.
  const Rect sides[] = {{r.x - w, r.y - w, r.width + 2 * w, w},
                        {r.x - w, r.y + r.height, r.width + 2 * w, w},
                        {r.x - w, r.y, w, r.height},
                        {r.x + r.width, r.y, w, r.height}};
  for (const Rect& side : sides) {
    UiDrawItem line;
    line.kind = UiDrawItem::Kind::Image;
    line.object = element.object;
    line.rect = side;
    line.visibleRect = side;
    line.clip = element.clip;
    line.color = kWhite;
    line.scaleFactor = element.scaleFactor;
    items.push_back(std::move(line));
  }
}

}  // namespace

std::vector<UiDrawItem> BuildUiDrawList(const App& app) {
  std::vector<UiDrawItem> items;
  auto* events = app.Service<EventSystem>();
  const GameObject* focused = events ? events->selected() : nullptr;
  for (Canvas* canvas : Canvas::RootCanvases(app)) {
    float scale = canvas->scaleFactor();
    for (GameObject* object : canvas->ElementsInDrawOrder()) {
      auto* graphic = object->GetComponent<Graphic>();
      if (!graphic || !graphic->isActiveAndEnabled()) continue;
      UiDrawItem item;
      item.color = graphic->DrawColor();
      if (item.color.w <= 0.0f) continue;
      auto frame = RectTransform::FrameOf(*object);
      if (!frame) continue;
      if (!ClipOf(*object, *canvas, item.clip)) continue;
      item.object = object;
      item.rect = canvas->CanvasToScreen(frame->CanvasRect());
      item.visibleRect = item.rect;
      item.scaleFactor = scale;
      if (auto* image = dynamic_cast<Image*>(graphic)) {
        item.kind = UiDrawItem::Kind::Image;
        item.visibleRect = image->VisibleScreenRect();
        item.sprite = image->sprite;
        item.imageType = image->type;
        item.fillMethod = image->fillMethod;
        item.fillAmount = image->fillAmount;
        item.fillOrigin = image->fillOrigin;
        item.fillClockwise = image->fillClockwise;
        item.preserveAspect = image->preserveAspect;
      } else if (auto* text = dynamic_cast<Text*>(graphic)) {
        item.kind = UiDrawItem::Kind::Text;
        item.runs = text->Runs();
        float alpha = CanvasGroup::AlphaOf(*object);
        // Runs carry their own colours, so the groups' alpha is applied to each: 0.5 in a group at
        // 0.5 becomes 0.25.
        for (auto& run : item.runs) run.style.color.w *= alpha;
        item.font = text->font;
        item.alignment = text->alignment;
        item.wordWrap = text->wordWrap;
      } else {
        continue;
      }
      // Decided before the item is moved from. A focused text gets no outline.
      bool outline = object == focused && item.kind == UiDrawItem::Kind::Image;
      items.push_back(std::move(item));
      if (outline) AddFocusOutline(items.back(), items);
    }
  }
  return items;
}

}  // namespace engine
