/*
 * Scrolls by changing only the content's anchoredPosition, with distances worked out from
 * rectangles in canvas units. Dragging, the wheel and SetNormalizedPosition each produce such a
 * distance and pass it to MoveContent, which applies it, clamps and reports a change. Measure is
 * called afresh at each step because a move makes earlier rectangles stale. ApplyLayout only
 * clamps and tells no listener.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RefUtil.h"

namespace engine {

void ScrollRect::DescribeFields(Fields& f) {
  f("content", content)("viewport", viewport)("horizontal", horizontal)("vertical", vertical)(
      "movementType", movementType)("scrollSensitivity", scrollSensitivity);
}

namespace {

struct Geometry {
  RectTransform* content = nullptr;
  Rect view;
  Rect contentRect;
  Vec2 parentScale{1.0f};
};

// Gives nothing when the content has no RectTransform or parent, or when a frame can't be found;
// callers then leave the content alone.
std::optional<Geometry> Measure(const ScrollRect& scroll) {
  Geometry g;
  g.content = ComponentOn<RectTransform>(scroll.content);
  if (!g.content || !g.content->gameObject().parent()) return std::nullopt;
  const GameObject& viewObject =
      scroll.viewport.Get() ? *scroll.viewport.Get() : scroll.gameObject();
  auto view = RectTransform::FrameOf(viewObject);
  auto content = RectTransform::FrameOf(g.content->gameObject());
  auto parent = RectTransform::FrameOf(*g.content->gameObject().parent());
  if (!view || !content || !parent) return std::nullopt;
  g.view = view->CanvasRect();
  g.contentRect = content->CanvasRect();
  g.parentScale = parent->scale;
  // Callers divide by this scale to turn canvas distances into anchoredPosition units.
  if (g.parentScale.x == 0.0f || g.parentScale.y == 0.0f) return std::nullopt;
  return g;
}

// How far the content must move (canvas units) to cover the view along one axis.
float CoverOffset(float viewMin, float viewSize, float contentMin, float contentSize,
                  bool alignToMax) {
  // Content that fits is pinned to one edge. With a view of 0 to 100 and content from 30 to 80,
  // alignToMax gives 20 and the other case gives -30.
  if (contentSize <= viewSize) {
    return alignToMax ? (viewMin + viewSize) - (contentMin + contentSize) : viewMin - contentMin;
  }
  // Larger content can leave a gap on one side at most. For a view of 0 to 100, content from 10 to
  // 210 must move by -10.
  if (contentMin > viewMin) return viewMin - contentMin;
  if (contentMin + contentSize < viewMin + viewSize) {
    return (viewMin + viewSize) - (contentMin + contentSize);
  }
  return 0.0f;
}

}  // namespace

bool ScrollRect::Clamp() {
  if (movementType == MovementType::Unrestricted) return false;
  auto g = Measure(*this);
  if (!g) return false;
  Vec2 offset(0.0f);
  // Content smaller than the view rests at the left and, since y points up, at the top; hence
  // false here and true for the vertical axis.
  if (horizontal) {
    offset.x = CoverOffset(g->view.x, g->view.width, g->contentRect.x, g->contentRect.width, false);
  }
  if (vertical) {
    offset.y =
        CoverOffset(g->view.y, g->view.height, g->contentRect.y, g->contentRect.height, true);
  }
  // Tiny offsets from rounding don't count as a move.
  if (std::abs(offset.x) < 1e-4f && std::abs(offset.y) < 1e-4f) return false;
  g->content->anchoredPosition += offset / g->parentScale;
  return true;
}

void ScrollRect::MoveContent(Vec2 canvasDelta) {
  auto g = Measure(*this);
  if (!g) return;
  if (!horizontal) canvasDelta.x = 0.0f;
  if (!vertical) canvasDelta.y = 0.0f;
  Vec2 before = g->content->anchoredPosition;
  g->content->anchoredPosition += canvasDelta / g->parentScale;
  Clamp();
  // Compares after clamping, so a push against an edge that Clamp fully undoes is not reported.
  if (g->content->anchoredPosition != before) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
  auto* rt = ComponentOn<RectTransform>(content);
  Canvas* canvas = Canvas::RootCanvasOf(gameObject());
  if (!rt || !canvas) return;
  dragStartContent_ = rt->anchoredPosition;
  // Starts from the press position, so the distance the pointer covered before the drag was
  // recognised counts too.
  dragStartPointer_ = canvas->ScreenToCanvas(data.pressPosition);
}

void ScrollRect::OnDrag(PointerEventData& data) {
  auto g = Measure(*this);
  Canvas* canvas = Canvas::RootCanvasOf(gameObject());
  if (!g || !canvas) return;
  Vec2 pointer = canvas->ScreenToCanvas(data.position);
  // Where the content would be had it followed the pointer from the start of the drag.
  Vec2 target = dragStartContent_ + (pointer - dragStartPointer_) / g->parentScale;
  // Measuring from the start of the drag keeps clamped overshoot from adding up. With a parent
  // scale of 2, a pointer 30 canvas units along wants the content 15 units from its start; if it
  // has moved 10, the remaining delta is 10 canvas units.
  Vec2 delta = (target - g->content->anchoredPosition) * g->parentScale;
  MoveContent(delta);
}

void ScrollRect::OnScroll(PointerEventData& data) {
  Vec2 delta = data.scrollDelta;
  // The wheel turned up shows what lies above: the content moves down.
  delta.y = -delta.y;
  // With a single scrolling axis, the stronger wheel direction drives it, so a sideways wheel can
  // scroll a vertical list.
  if (vertical && !horizontal) {
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0.0f;
  }
  if (horizontal && !vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0.0f;
  }
  MoveContent(delta * scrollSensitivity);
}

void ScrollRect::ApplyLayout() {
  Clamp();
}

Vec2 ScrollRect::normalizedPosition() const {
  auto g = Measure(*this);
  if (!g) return Vec2(0.0f);
  auto axis = [](float viewMin, float viewSize, float contentMin, float contentSize) {
    if (contentSize <= viewSize) return 0.0f;
    // With a view of 0 to 100 and content from -50 to 150, this is 50 / 100 = 0.5.
    return std::clamp((viewMin - contentMin) / (contentSize - viewSize), 0.0f, 1.0f);
  };
  return {axis(g->view.x, g->view.width, g->contentRect.x, g->contentRect.width),
          axis(g->view.y, g->view.height, g->contentRect.y, g->contentRect.height)};
}

void ScrollRect::SetNormalizedPosition(Vec2 position) {
  auto g = Measure(*this);
  if (!g) return;
  position = glm::clamp(position, Vec2(0.0f), Vec2(1.0f));
  Vec2 offset(0.0f);
  // Reverses normalizedPosition: in the same example 0.5 asks for a content minimum of -50. An
  // axis on which the content fits has no range and gets no offset.
  if (g->contentRect.width > g->view.width) {
    float wantedMin = g->view.x - position.x * (g->contentRect.width - g->view.width);
    offset.x = wantedMin - g->contentRect.x;
  }
  if (g->contentRect.height > g->view.height) {
    float wantedMin = g->view.y - position.y * (g->contentRect.height - g->view.height);
    offset.y = wantedMin - g->contentRect.y;
  }
  MoveContent(offset);
}

}  // namespace engine
