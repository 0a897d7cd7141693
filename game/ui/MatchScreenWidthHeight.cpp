/*
 * Sizes an image's rect in canvas units from the screen size and the canvas scaler's reference
 * resolution. Awake looks up the image and canvas that the later steps rely on. Enabling then
 * applies the cover size once, while each Init call reads the picture's proportions and applies
 * the fit size instead.
 */
#include "game/ui/MatchScreenWidthHeight.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/render/PictureFile.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace game {

engine::Vec2 MatchScreenWidthHeight::CoverSize(engine::Vec2 screen, engine::Vec2 reference) {
  // A 2400 by 1080 screen with a 1920 by 1080 reference gives 1920 by 864. The width is a divisor,
  // so zero returns the reference.
  if (screen.x <= 0.0f) return reference;
  return {reference.x, reference.x / screen.x * screen.y};
}

engine::Vec2 MatchScreenWidthHeight::FitSize(engine::Vec2 screen, engine::Vec2 reference,
                                             float aspect) {
  if (reference.x <= 0.0f || reference.y <= 0.0f || aspect <= 0.0f) return reference;
  // For a 2400 by 1080 screen and a 1920 by 1080 reference, m is min(1.25, 1) = 1, so aspect 2
  // gives 1920 by 960 and aspect 0.5 gives 540 by 1080.
  float m = std::min(screen.x / reference.x, screen.y / reference.y);
  if (aspect >= 1.0f) return {reference.x * m, reference.x * m / aspect};
  return {reference.y * m * aspect, reference.y * m};
}

void MatchScreenWidthHeight::Awake() {
  if (GetComponent<engine::Image>()) image.Set(&gameObject());
  // Climbs from this object to the nearest canvas; one already assigned is kept.
  for (engine::Transform* t = &transform(); t && !canvas.Get(); t = t->parent()) {
    if (t->gameObject().GetComponent<engine::Canvas>()) canvas.Set(&t->gameObject());
  }
}

bool MatchScreenWidthHeight::Found() {
  if (image.Get() && canvas.Get()) return true;
  app().log().Error("Image component or Canvas component not found in the hierarchy.");
  return false;
}

engine::Vec2 MatchScreenWidthHeight::Reference() const {
  auto* scaler = canvas.Get() ? canvas->gameObject().GetComponent<engine::CanvasScaler>() : nullptr;
  return scaler ? scaler->referenceResolution : engine::Vec2(1920.0f, 1080.0f);
}

engine::Vec2 MatchScreenWidthHeight::ScreenSize() const {
  auto& screen = engine::Screen::Of(app());
  return {static_cast<float>(screen.width()), static_cast<float>(screen.height())};
}

void MatchScreenWidthHeight::SetSize(engine::Vec2 size) {
  if (auto* rect = image->gameObject().GetComponent<engine::RectTransform>())
    rect->sizeDelta = size;
}

void MatchScreenWidthHeight::OnEnable() {
  if (covered_) return;
  // Set before the lookup, so a failed one is not retried on later enables.
  covered_ = true;
  if (!Found()) return;
  engine::Vec2 screen = ScreenSize();
  app().log().Info("HEIGH SEBESAR " + std::to_string(static_cast<int>(screen.y)));
  SetSize(CoverSize(screen, Reference()));
}

void MatchScreenWidthHeight::Init() {
  if (!Found()) return;
  // Stays 1, a square, when the picture cannot be found or loaded.
  float aspect = 1.0f;
  std::string error;
  if (auto file = engine::FindPicture(app().resources(), image->sprite)) {
    if (auto picture = engine::LoadPicture(*file, &error); picture && picture->height > 0) {
      aspect = static_cast<float>(picture->width) / static_cast<float>(picture->height);
    }
  }
  SetSize(FitSize(ScreenSize(), Reference(), aspect));
}

}  // namespace game
