/*
 * Passes a card's click on to its manager and shows whether the card is chosen. No separate flag
 * exists: MarkChosen stores the choice in the button's `interactable`, and chosen() reads it back
 * from there, so a card without a button is never chosen.
 */
#include "game/customise/CustomizeItemPanel.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/customise/CustomizeManager.h"

namespace game {

void CustomizeItemPanel::Awake() {
  if (auto* control = button()) {
    // Holds a Ref and not `this`, so a click after the card is gone does nothing.
    engine::Ref<CustomizeItemPanel> self = RefTo<CustomizeItemPanel>();
    control->onClick.AddListener([self] {
      if (auto* card = self.Get()) card->ApplyData();
    });
  }
}

void CustomizeItemPanel::ApplyData() {
  if (auto* owner = manager.Get()) owner->ApplyCard(*this);
}

void CustomizeItemPanel::MarkChosen(bool isChosen) {
  if (auto* control = button()) control->interactable = !isChosen;
  if (auto* outline = Child(2)) outline->SetActive(isChosen);
}

bool CustomizeItemPanel::chosen() const {
  auto* control = button();
  return control && !control->interactable;
}

// Null past the last child, so a template with fewer children simply goes without that part.
engine::GameObject* CustomizeItemPanel::Child(size_t index) const {
  const auto& children = gameObject().children();
  return index < children.size() ? children[index].get() : nullptr;
}

engine::Button* CustomizeItemPanel::button() const {
  return GetComponent<engine::Button>();
}
engine::Image* CustomizeItemPanel::background() const {
  return GetComponent<engine::Image>();
}
engine::Image* CustomizeItemPanel::icon() const {
  auto* child = Child(1);
  return child ? child->GetComponent<engine::Image>() : nullptr;
}
engine::Text* CustomizeItemPanel::caption() const {
  auto* child = Child(0);
  return child ? child->GetComponent<engine::Text>() : nullptr;
}

}  // namespace game
