#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/UiMath.h"

namespace engine {

class App;
class GameObject;

// One thing to draw, with everything the drawing layer needs already worked out: where (screen
// pixels, y down), clipped to what, in which colour (enclosing groups' alpha included), and the
// picture or the styled text runs. Items come in drawing order: later ones lie on top.
struct UiDrawItem {
  enum class Kind { Image, Text };
  Kind kind = Kind::Image;
  const GameObject* object = nullptr;
  Rect rect;                 // the element's screen rectangle
  Rect visibleRect;          // for horizontally and vertically filled images, the part shown
  std::optional<Rect> clip;  // the masks above it, intersected
  Color color = kWhite;
  // Images.
  std::string sprite;
  Image::Type imageType = Image::Type::Simple;
  Image::FillMethod fillMethod = Image::FillMethod::Horizontal;
  float fillAmount = 1.0f;
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;
  // Texts.
  std::vector<TextRun> runs;
  std::string font;
  Alignment alignment = Alignment::UpperLeft;
  bool wordWrap = true;
  float scaleFactor = 1.0f;  // canvas units to pixels, for font sizes
};

// Every visible image and text of the App's canvases (fully transparent ones and ones clipped
// away are left out), and a white outline around the element with keyboard focus.
std::vector<UiDrawItem> BuildUiDrawList(const App& app);

}  // namespace engine
