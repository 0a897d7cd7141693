#pragma once

#include "engine//core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/ui/JsonEnum.h"
#include "engine/ui/LayoutController.h"
#include "engine/ui/UiEvents.h"

namespace engine {

// A view onto content larger than itself: dragging or the wheel moves the content inside the
// viewport. Clamped (and Elastic, which headless behaves as clamped) keeps the content covering
// the viewport; Unrestricted lets it go anywhere. normalizedPosition is 0 at the left and bottom,
// 1 at the right and top.
class ScrollRect : public Component, public UiEventHandler, public LayoutController {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  void DescribeFields(Fields& f) override;

  unsigned HandledEvents() const override { return kBeginDrag | kDrag | kEndDrag | kScroll; }
  void OnBeginDrag(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void OnScroll(PointerEventData& data) override;
  // Keeps the content inside its bounds after layout changed either rectangle.
  void ApplyLayout() override;
  int layoutPriority() const override { return 3; }

  Vec2 normalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }

  ObjectRef content;
  ObjectRef viewport;  // defaults to this object
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Clamped;
  float scrollSensitivity = 20.0f;
  Event<Vec2> onValueChanged;

 private:
  // Moves the content by a distance in canvas units, then clamps; tells listeners on change.
  void MoveContent(Vec2 canvasDelta);
  bool Clamp();
  Vec2 dragStartContent_{0.0f};
  Vec2 dragStartPointer_{0.0f};
};

PARTYRUN_JSON_ENUM(ScrollRect::MovementType,
                   {{ScrollRect::MovementType::Unrestricted, "Unrestricted"},
                    {ScrollRect::MovementType::Elastic, "Elastic"},
                    {ScrollRect::MovementType::Clamped, "Clamped"}})

}  // namespace engine
