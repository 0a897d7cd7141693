#pragma once

#include <map>
#include <vector>

#include "engine/core/AppService.h"
#include "engine/core/Ref.h"
#include "engine/input/InputSource.h"
#include "engine/ui/UiEvents.h"

namespace engine {

class App;
class GameObject;

// Routes the App's pointers, touches and keys to UI elements once per frame, right after the
// input is read: it finds the top-most element under a pointer in drawing order and delivers
// press, release, click, drag and scroll to the first element upwards that handles them, and keys
// and typed text to the element with keyboard focus.
class EventSystem final : public AppService {
 public:
  explicit EventSystem(App& app);
  // The App's EventSystem, added on first use (with its Input and Screen before it).
  static EventSystem& Of(App& app);

  void OnFrameStart() override;
  void OnFrameEnd() override;

  // The top-most element under a screen point that catches pointers, or null.
  GameObject* Raycast(Vec2 screenPoint) const;
  // Every element under the point, top-most first.
  std::vector<GameObject*> RaycastAll(Vec2 screenPoint) const;
  bool IsPointerOverUi(int pointerId = kMousePointerId) const;

  GameObject* selected() const { return selected_.Get(); }
  // Moves keyboard focus (null clears it); the old element hears OnDeselect, the new OnSelect.
  void SetSelected(GameObject* object);

  // The first handler of an event kind on the object or above it, and the object that has it.
  static UiEventHandler* FindHandler(GameObject* from, unsigned kind, GameObject** owner = nullptr);

  // Pixels a pressed pointer must move before the press becomes a drag.
  float dragThreshold = 10.0f;
  bool enabled = true;

 private:
  struct PointerState {
    Vec2 position{0.0f};
    Vec2 pressPosition{0.0f};
    int button = 0;
    bool down = false;
    bool dragging = false;
    bool eligibleForClick = false;
    Ref<GameObject> press;
    Ref<GameObject> drag;
    Ref<GameObject> hover;
  };

  void Route(const InputEvent& event);
  void PointerDown(int id, const InputEvent& event);
  void PointerMove(int id, const InputEvent& event);
  void PointerUp(int id, const InputEvent& event, bool cancelled);
  void Scroll(const InputEvent& event);
  void KeyDown(Key key);
  void UpdateHover(PointerState& state, GameObject* hit, PointerEventData& data);
  PointerEventData MakeData(int id, const PointerState& state, GameObject* hit) const;
  void SelectNext();

  App& app_;
  std::map<int, PointerState> pointers_;
  Ref<GameObject> selected_;
};

}  // namespace engine
