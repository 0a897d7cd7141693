/*
 * Turns the spots of a crowd's tags into places on the screen. Spots are visited from nearest to
 * farthest; scale and fade come from distance alone, then a box of the scaled size climbs past the
 * boxes already placed. Results go back under the spot's own index, and a spot that is too far or
 * finds no room keeps the default, hidden place.
 */
#include "game/items/NameTagLayout.h"

#include <algorithm>
#include <numeric>

namespace game {
namespace {

struct Box {
  float left, bottom, right, top;
  bool Overlaps(const Box& other) const {
    return left < other.right && other.left < right && bottom < other.top && other.bottom < top;
  }
};

Box BoxAt(engine::Vec2 bottomCentre, engine::Vec2 size) {
  return {bottomCentre.x - size.x * 0.5f, bottomCentre.y, bottomCentre.x + size.x * 0.5f,
          bottomCentre.y + size.y};
}

float ScaleAt(float distance, const NameTagStyle& style) {
  if (distance <= style.fullSizeDistance) return 1.0f;
  // With the defaults, 10 m gives 8 / 10 = 0.8, while 16 m gives 0.5 and is held at 0.75.
  return std::max(style.minScale, style.fullSizeDistance / distance);
}

float AlphaAt(float distance, const NameTagStyle& style) {
  if (distance <= style.fadeDistance) return 1.0f;
  float span = style.maxDistance - style.fadeDistance;
  // With the defaults, 35 m gives (40 - 35) / 10 = 0.5; the span check avoids dividing by zero.
  return span > 0.0f ? std::clamp((style.maxDistance - distance) / span, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

std::vector<NameTagPlace> LayOutNameTags(const std::vector<NameTagSpot>& spots,
                                         const NameTagStyle& style) {
  std::vector<NameTagPlace> places(spots.size());
  std::vector<size_t> order(spots.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return spots[a].distance < spots[b].distance; });
  std::vector<Box> placed;
  for (size_t i : order) {
    const NameTagSpot& spot = spots[i];
    if (spot.distance >= style.maxDistance) continue;
    NameTagPlace place;
    place.scale = ScaleAt(spot.distance, style);
    place.alpha = AlphaAt(spot.distance, style);
    engine::Vec2 size = spot.size * place.scale;
    engine::Vec2 at = spot.anchor;
    bool clear = false;
    for (int lift = 0; lift <= style.maxLift; ++lift) {
      Box box = BoxAt(at, size);
      auto hit = std::find_if(placed.begin(), placed.end(),
                              [&](const Box& other) { return box.Overlaps(other); });
      if (hit == placed.end()) {
        clear = true;
        break;
      }
      // The box that was hit reaches above this tag's bottom, so each retry moves up; with maxLift
      // 3 a fourth failed try drops the tag.
      at.y = hit->top + style.gap;
    }
    if (!clear) continue;
    place.shown = true;
    place.position = at;
    placed.push_back(BoxAt(at, size));
    places[i] = place;
  }
  return places;
}

}  // namespace game
