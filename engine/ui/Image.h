#pragma once

#include <string>

#include "engine//ui/Graphic.h"
#include "engine/ui/JsonEnum.h"

namespace engine {

// A picture (or a plain coloured rectangle without a sprite). Filled images show only a part of
// the picture: fillAmount of it, growing from fillOrigin along fillMethod.
class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

  void DescribeFields(Fields& f) override;

  std::string sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: the edge the sweep starts at.
  int fillOrigin = 0;
  float fillAmount = 1.0f;
  bool fillClockwise = true;
  bool preserveAspect = false;

  // The visible part of a horizontally or vertically filled image (screen pixels); the whole
  // rectangle for other types. Radial fills are left to the drawing layer (fillAmount of a turn).
  Rect VisibleScreenRect() const;
};

PARTYRUN_JSON_ENUM(Image::Type, {{Image::Type::Simple, "Simple"},
                                 {Image::Type::Sliced, "Sliced"},
                                 {Image::Type::Tiled, "Tiled"},
                                 {Image::Type::Filled, "Filled"}})
PARTYRUN_JSON_ENUM(Image::FillMethod, {{Image::FillMethod::Horizontal, "Horizontal"},
                                       {Image::FillMethod::Vertical, "Vertical"},
                                       {Image::FillMethod::Radial90, "Radial90"},
                                       {Image::FillMethod::Radial180, "Radial180"},
                                       {Image::FillMethod::Radial360, "Radial360"}})

}  // namespace engine
