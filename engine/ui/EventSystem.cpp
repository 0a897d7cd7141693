/*
 * Turns the frame's input events into calls on UI handlers. OnFrameStart refreshes the layouts,
 * then Route passes each event on; pointer events are hit-tested with Raycast, and FindHandler
 * climbs from the hit to an element that wants that kind of event. The PointerState kept per
 * pointer id links a press to its later moves and release, remembering which objects own the
 * press, the drag and the hover. Key and text events skip the hit test and go to the selected
 * object.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace engine {

EventSystem::EventSystem(App& app) : app_(app) {}

EventSystem& EventSystem::Of(App& app) {
  if (auto* events = app.Service<EventSystem>()) return *events;
  // Input must be read, and the screen known, before pointers are routed.
  Input::Of(app);
  Screen::Of(app);
  return app.AddService(std::make_unique<EventSystem>(app));
}

UiEventHandler* EventSystem::FindHandler(GameObject* from, unsigned kind, GameObject** owner) {
  for (GameObject* o = from; o; o = o->parent()) {
    for (auto& component : o->components()) {
      if (!component->isActiveAndEnabled()) continue;
      auto* handler = dynamic_cast<UiEventHandler*>(component.get());
      // kind may combine several bits, and a handler that has any one of them matches. A caller
      // that needs one particular event must look it up again with that single bit.
      if (handler && (handler->HandledEvents() & kind)) {
        if (owner) *owner = o;
        return handler;
      }
    }
  }
  if (owner) *owner = nullptr;
  return nullptr;
}

namespace {

bool CatchesPointers(const GameObject& object) {
  for (auto& component : object.components()) {
    if (!component->isActiveAndEnabled()) continue;
    if (auto* graphic = dynamic_cast<Graphic*>(component.get())) {
      // A graphic with raycastTarget off does not settle the matter: another component on the same
      // object can still catch the pointer.
      if (graphic->raycastTarget) return true;
    } else if (dynamic_cast<UiEventHandler*>(component.get())) {
      return true;
    }
  }
  return false;
}

bool InsideMasks(const GameObject& object, const Canvas& canvas, Vec2 canvasPoint) {
  // Starts at the parent, so a mask clips what is below it but not its own element.
  for (const GameObject* o = object.parent(); o; o = o->parent()) {
    auto* mask = o->GetComponent<RectMask2D>();
    if (!mask || !mask->enabled()) continue;
    auto frame = RectTransform::FrameOf(*o);
    if (frame && !frame->CanvasRect().Contains(canvasPoint)) return false;
    if (o == &canvas.gameObject()) break;
  }
  return true;
}

}  // namespace

std::vector<GameObject*> EventSystem::RaycastAll(Vec2 screenPoint) const {
  std::vector<GameObject*> hits;
  auto canvases = Canvas::RootCanvases(app_);
  // Both loops run backwards through the drawing order, so what was drawn last, and lies on top,
  // comes first in the result.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    Canvas& canvas = **it;
    Vec2 p = canvas.ScreenToCanvas(screenPoint);
    auto elements = canvas.ElementsInDrawOrder();
    for (auto e = elements.rbegin(); e != elements.rend(); ++e) {
      GameObject& object = **e;
      if (!CatchesPointers(object)) continue;
      auto frame = RectTransform::FrameOf(object);
      if (!frame || !frame->CanvasRect().Contains(p)) continue;
      if (!CanvasGroup::BlocksRaycastsOf(object)) continue;
      if (!InsideMasks(object, canvas, p)) continue;
      hits.push_back(&object);
    }
  }
  return hits;
}

GameObject* EventSystem::Raycast(Vec2 screenPoint) const {
  auto hits = RaycastAll(screenPoint);
  return hits.empty() ? nullptr : hits.front();
}

bool EventSystem::IsPointerOverUi(int pointerId) const {
  auto it = pointers_.find(pointerId);
  // A finger is forgotten when it lifts, so it counts as over nothing afterwards; the mouse is
  // unknown until its first move or primary press.
  if (it == pointers_.end()) return false;
  return Raycast(it->second.position) != nullptr;
}

void EventSystem::SetSelected(GameObject* object) {
  GameObject* old = selected_.Get();
  if (old == object) return;
  // Set before the callbacks, so a handler that asks for selected() already sees the new focus.
  selected_ = object ? object->ref() : Ref<GameObject>();
  if (old) {
    if (auto* h = FindHandler(old, UiEventHandler::kDeselect)) h->OnDeselect();
  }
  if (object) {
    if (auto* h = FindHandler(object, UiEventHandler::kSelect)) h->OnSelect();
  }
}

void EventSystem::OnFrameStart() {
  // Hit tests below use the elements' rectangles, so layouts must be up to date before events are
  // routed. This runs even when event routing is disabled.
  Canvas::UpdateAllLayouts(app_);
  if (!enabled) return;
  // Focus on an element that has gone away, or cannot be used any more, is dropped.
  if (GameObject* s = selected_.Get(); s && !s->activeInHierarchy()) SetSelected(nullptr);
  if (!selected_.Get()) selected_.Reset();
  for (const auto& event : Input::Of(app_).events()) Route(event);
}

void EventSystem::OnFrameEnd() {
  // Takes in changes made to the UI during the frame.
  Canvas::UpdateAllLayouts(app_);
}

void EventSystem::Route(const InputEvent& event) {
  using Type = InputEvent::Type;
  switch (event.type) {
    case Type::PointerDown:
      // Only the primary mouse button works the UI.
      if (event.pointerId == kMousePointerId && event.button != 0) return;
      PointerDown(event.pointerId, event);
      break;
    case Type::PointerMove:
      PointerMove(event.pointerId, event);
      break;
    case Type::PointerUp:
      // All mouse buttons share one PointerState, so releasing another button must not end the
      // primary button's press.
      if (event.pointerId == kMousePointerId && event.button != 0) return;
      PointerUp(event.pointerId, event, false);
      break;
    case Type::PointerCancel:
      PointerUp(event.pointerId, event, true);
      break;
    case Type::Scroll:
      Scroll(event);
      break;
    case Type::KeyDown:
      KeyDown(event.key);
      break;
    case Type::Text:
      if (auto* h = FindHandler(selected_.Get(), UiEventHandler::kTextInput)) {
        h->OnTextInput(event.text);
      }
      break;
    case Type::KeyUp:
      break;
  }
}

// Takes a snapshot: a caller that changes the state afterwards must update the data as well, as
// the drag code does with dragging. Deltas are left for the caller to fill in.
PointerEventData EventSystem::MakeData(int id, const PointerState& state, GameObject* hit) const {
  PointerEventData data;
  data.pointerId = id;
  data.button = state.button;
  data.position = state.position;
  data.pressPosition = state.pressPosition;
  data.hit = hit;
  data.pointerPress = state.press.Get();
  data.dragging = state.dragging;
  return data;
}

void EventSystem::UpdateHover(PointerState& state, GameObject* hit, PointerEventData& data) {
  GameObject* target = nullptr;
  if (hit) FindHandler(hit, UiEventHandler::kPointerEnter | UiEventHandler::kPointerExit, &target);
  GameObject* old = state.hover.Get();
  // Hover belongs to the handler's object, not to the exact hit, so moving between two children of
  // one button sends neither exit nor enter.
  if (old == target) return;
  if (old) {
    if (auto* h = FindHandler(old, UiEventHandler::kPointerExit)) h->OnPointerExit(data);
  }
  state.hover = target ? target->ref() : Ref<GameObject>();
  if (target) {
    if (auto* h = FindHandler(target, UiEventHandler::kPointerEnter)) h->OnPointerEnter(data);
  }
}

void EventSystem::PointerDown(int id, const InputEvent& event) {
  PointerState& state = pointers_[id];
  state.position = event.position;
  state.pressPosition = event.position;
  state.button = event.button;
  state.down = true;
  state.dragging = false;
  state.eligibleForClick = true;
  GameObject* hit = Raycast(event.position);
  PointerEventData data = MakeData(id, state, hit);
  UpdateHover(state, hit, data);

  // Focus moves to what was pressed, or leaves when the press landed on nothing selectable.
  GameObject* selectObject = nullptr;
  auto* selectable = FindHandler(hit, UiEventHandler::kSelect, &selectObject);
  // An unselectable handler clears the focus; the search does not go on to its parents.
  if (!selectable || !selectable->selectable()) selectObject = nullptr;
  SetSelected(selectObject);

  GameObject* pressObject = nullptr;
  if (auto* h = FindHandler(hit, UiEventHandler::kPointerDown, &pressObject)) {
    h->OnPointerDown(data);
  } else {
    // An element that handles clicks but not presses still becomes the press object, which
    // PointerUp needs to recognise a click.
    FindHandler(hit, UiEventHandler::kPointerClick, &pressObject);
  }
  state.press = pressObject ? pressObject->ref() : Ref<GameObject>();

  GameObject* dragObject = nullptr;
  // Looked up apart from the press, so the two can belong to different objects, such as a button
  // inside a scroll view.
  auto* dragHandler =
      FindHandler(hit, UiEventHandler::kDrag | UiEventHandler::kBeginDrag, &dragObject);
  state.drag = dragObject ? dragObject->ref() : Ref<GameObject>();
  // A handler without a threshold starts its drag on the press itself. With dragging already set,
  // PointerMove skips its threshold block and the press is not taken away.
  if (dragHandler && !dragHandler->useDragThreshold()) {
    state.dragging = true;
    data.dragging = true;
    if (auto* h = FindHandler(dragObject, UiEventHandler::kBeginDrag)) h->OnBeginDrag(data);
  }
}

void EventSystem::PointerMove(int id, const InputEvent& event) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) {
    if (id != kMousePointerId) return;  // a finger that never went down
    it = pointers_.emplace(id, PointerState{}).first;
    // Starting at the event's own position makes the first delta zero instead of a jump from the
    // origin.
    it->second.position = event.position;
  }
  PointerState& state = it->second;
  // Must be computed before the stored position is overwritten.
  Vec2 delta = event.position - state.position;
  state.position = event.position;
  GameObject* hit = Raycast(event.position);
  PointerEventData data = MakeData(id, state, hit);
  data.delta = delta;
  UpdateHover(state, hit, data);
  // Hover is followed with or without a press; the rest concerns drags alone.
  if (!state.down) return;

  GameObject* dragObject = state.drag.Get();
  if (!dragObject) return;
  if (!state.dragging) {
    // Measures the straight distance from the press point, not the path travelled. With the
    // default threshold of 10, an offset of (6, 8) has length 10 and starts the drag, while (6, 7)
    // does not.
    if (glm::length(state.position - state.pressPosition) < dragThreshold) return;
    state.dragging = true;
    data.dragging = true;
    if (auto* h = FindHandler(dragObject, UiEventHandler::kBeginDrag)) h->OnBeginDrag(data);
    // A drag that belongs to something else (a scroll view under a button) takes the press away:
    // the button is released and will not click.
    if (GameObject* press = state.press.Get(); press && press != dragObject) {
      if (auto* h = FindHandler(press, UiEventHandler::kPointerUp)) h->OnPointerUp(data);
      state.eligibleForClick = false;
      state.press.Reset();
      data.pointerPress = nullptr;
    }
  }
  // The move that crosses the threshold delivers OnBeginDrag and then OnDrag, with a delta
  // covering just that last move.
  if (auto* h = FindHandler(dragObject, UiEventHandler::kDrag)) h->OnDrag(data);
}

void EventSystem::PointerUp(int id, const InputEvent& event, bool cancelled) {
  auto it = pointers_.find(id);
  // A release without a matching press is ignored.
  if (it == pointers_.end() || !it->second.down) return;
  PointerState& state = it->second;
  Vec2 delta = event.position - state.position;
  state.position = event.position;
  GameObject* hit = Raycast(event.position);
  PointerEventData data = MakeData(id, state, hit);
  data.delta = delta;

  if (GameObject* press = state.press.Get()) {
    // The press object hears the release wherever the pointer is, and also on a cancel, so a held
    // control can let go.
    if (auto* h = FindHandler(press, UiEventHandler::kPointerUp)) h->OnPointerUp(data);
    GameObject* clickObject = nullptr;
    FindHandler(hit, UiEventHandler::kPointerClick, &clickObject);
    // A click needs the release to land on the same click handler that was pressed; sliding off a
    // button before releasing does not click it.
    if (!cancelled && state.eligibleForClick && clickObject == press) {
      if (auto* h = FindHandler(press, UiEventHandler::kPointerClick)) h->OnPointerClick(data);
    }
  }
  if (GameObject* drag = state.drag.Get(); drag && state.dragging) {
    if (auto* h = FindHandler(drag, UiEventHandler::kEndDrag)) h->OnEndDrag(data);
  }
  // Cleared after the callbacks, which needed the press and drag objects. The mouse keeps its
  // entry so that its hover carries on.
  state.down = false;
  state.dragging = false;
  state.press.Reset();
  state.drag.Reset();
  if (id != kMousePointerId) {
    // A finger that lifts leaves whatever it was over.
    UpdateHover(state, nullptr, data);
    // Erasing invalidates state, so this has to come last.
    pointers_.erase(it);
  }
}

void EventSystem::Scroll(const InputEvent& event) {
  // Scrolling uses the mouse position from Input and leaves the pointer states alone.
  Vec2 position = Input::Of(app_).mousePosition();
  GameObject* hit = Raycast(position);
  PointerEventData data;
  data.position = position;
  data.scrollDelta = event.delta;
  data.hit = hit;
  if (auto* h = FindHandler(hit, UiEventHandler::kScroll)) h->OnScroll(data);
}

void EventSystem::KeyDown(Key key) {
  if (key == Key::Tab) {
    // Tab is used up here and does not reach the focused element.
    SelectNext();
    return;
  }
  GameObject* focus = selected_.Get();
  if (!focus) return;
  if (auto* h = FindHandler(focus, UiEventHandler::kKeyDown)) h->OnKeyDown(key);
  if (key == Key::Return) {
    // Goes to the element that had focus when the key arrived, even if OnKeyDown moved the focus.
    if (auto* h = FindHandler(focus, UiEventHandler::kSubmit)) h->OnSubmit();
  }
}

void EventSystem::SelectNext() {
  std::vector<GameObject*> candidates;
  for (Canvas* canvas : Canvas::RootCanvases(app_)) {
    for (GameObject* o : canvas->ElementsInDrawOrder()) {
      for (auto& component : o->components()) {
        auto* h = dynamic_cast<UiEventHandler*>(component.get());
        if (h && component->isActiveAndEnabled() && h->selectable()) {
          candidates.push_back(o);
          // One selectable component is enough; going on could list the object twice.
          break;
        }
      }
    }
  }
  if (candidates.empty()) return;
  auto current = std::find(candidates.begin(), candidates.end(), selected_.Get());
  // With A, B and C, focus on C steps past the end and wraps to A. No focus, or focus on something
  // not listed, also gives A; the first test keeps the end iterator from being advanced.
  if (current == candidates.end() || ++current == candidates.end()) current = candidates.begin();
  SetSelected(*current);
}

}  // namespace engine
