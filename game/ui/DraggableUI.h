#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiEvents.h"

namespace engine {
class Canvas;
class RectTransform;
}  // namespace engine

namespace game {

// Lets the player drag an element (the touch controls on the layout screen): while dragged, its
// anchored position follows the pointer, in canvas units.
class DraggableUI : public engine::Component, public engine::UiEventHandler {
 public:
  void Start() override;
  void DescribeFields(engine::Fields& f) override { f("canvas", canvas); }
  unsigned HandledEvents() const override { return kDrag | kBeginDrag; }
  void OnDrag(engine::PointerEventData& data) override;

  engine::ComponentRef<engine::Canvas> canvas;

 private:
  engine::RectTransform* rect_ = nullptr;
};

}  // namespace game
