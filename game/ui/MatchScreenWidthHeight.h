#pragma once

#include "engine/core/Component.h"
#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace engine {
class Canvas;
class Image;
}  // namespace engine

namespace game {

// Sizes a full-screen picture (a backdrop) for the screen it is shown on: when first enabled it
// covers the screen; Init() instead fits the picture inside the screen with its aspect ratio.
class MatchScreenWidthHeight : public engine::Component {
 public:
  void Awake() override;
  void OnEnable() override;

  // The size, in canvas units, that covers a screen: the reference width, and the height that
  // keeps the screen's proportions.
  static engine::Vec2 CoverSize(engine::Vec2 screen, engine::Vec2 reference);
  // The size that fits a picture of aspect ratio `aspect` (width / height) inside the screen.
  static engine::Vec2 FitSize(engine::Vec2 screen, engine::Vec2 reference, float aspect);

  void Init();

  engine::ComponentRef<engine::Image> image;
  engine::ComponentRef<engine::Canvas> canvas;

 private:
  bool Found();
  engine::Vec2 Reference() const;
  engine::Vec2 ScreenSize() const;
  void SetSize(engine::Vec2 size);

  bool covered_ = false;
};

}  // namespace game
