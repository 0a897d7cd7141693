/*
 * Works out which part of an image's screen rectangle shows under a horizontal or vertical fill,
 * and describes the image's fields.
 */
#include "engine/ui/Image.h"

#include <algorithm>

namespace engine {

void Image::DescribeFields(Fields& f) {
  Graphic::DescribeFields(f);
  f("sprite", sprite)("type", type)("fillMethod", fillMethod)("fillOrigin", fillOrigin)(
      "fillAmount", fillAmount)("fillClockwise", fillClockwise)("preserveAspect", preserveAspect);
}

Rect Image::VisibleScreenRect() const {
  Rect r = ScreenRect();
  if (type != Type::Filled) return r;
  float amount = std::clamp(fillAmount, 0.0f, 1.0f);
  if (fillMethod == FillMethod::Horizontal) {
    float w = r.width * amount;
    // With x 100, width 200 and amount 0.25, w is 50: origin 1 gives x 250, keeping the right edge
    // at 300.
    return {fillOrigin == 1 ? r.x + r.width - w : r.x, r.y, w, r.height};
  }
  if (fillMethod == FillMethod::Vertical) {
    // Screen y grows downwards: filling from the bottom keeps the lower edge.
    float h = r.height * amount;
    return {r.x, fillOrigin == 1 ? r.y : r.y + r.height - h, r.width, h};
  }
  return r;
}

}  // namespace engine
