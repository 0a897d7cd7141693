#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/ui/UiMath.h"

namespace engine {

class RectTransform;

// Something a canvas draws over the element's rectangle: an image or a text. raycastTarget makes
// the element catch pointers.
class Graphic : public Component {
 public:
  void DescribeFields(Fields& f) override;

  Color color = kWhite;
  bool raycastTarget = true;

  // The colour to draw with: own colour, a tint set by a control (pressed, disabled) and the
  // opacity of the enclosing groups.
  Color DrawColor() const;
  void SetTint(Color tint) { tint_ = tint; }
  Color tint() const { return tint_; }
  // Screen rectangle of the element (computed on demand).
  Rect ScreenRect() const;

 private:
  Color tint_ = kWhite;
};

}  // namespace engine
