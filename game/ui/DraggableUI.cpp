/*
 * Converts each pointer movement into canvas units and adds it to the element's anchored position.
 */
#include "game/ui/DraggableUI.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace game {

void DraggableUI::Start() {
  rect_ = GetComponent<engine::RectTransform>();
  if (!canvas.Get()) {
    if (auto* root = engine::Canvas::RootCanvasOf(gameObject())) canvas.Set(&root->gameObject());
  }
}

void DraggableUI::OnDrag(engine::PointerEventData& data) {
  if (!rect_) return;
  // At scale factor 2, a 10 pixel drag moves the element 5 units.
  float scale = canvas.Get() ? canvas->scaleFactor() : 1.0f;
  if (scale <= 0.0f) scale = 1.0f;
  // Screen y grows downwards, anchored positions upwards.
  rect_->anchoredPosition += data.deltaUp() / scale;
}

}  // namespace game
