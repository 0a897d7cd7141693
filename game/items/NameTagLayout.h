#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace game {

// Where one name tag would stand on the screen, before the crowd is laid out.
struct NameTagSpot {
  engine::Vec2 anchor{0.0f};  // bottom centre in pixels, over its character's head
  float distance = 0.0f;      // from the camera to the character, metres
  engine::Vec2 size{0.0f};    // pixels at full size
};

// What the layout makes of it.
struct NameTagPlace {
  bool shown = false;
  engine::Vec2 position{0.0f};  // bottom centre in pixels, lifted clear of nearer tags
  float scale = 1.0f;           // of the full size
  float alpha = 1.0f;
};

// Tags keep one size on the screen up close (so a near character's tag is not huge), shrink
// with distance only down to a readable floor, fade out towards the far limit, and stack above
// nearer ones they would cover.
struct NameTagStyle {
  float fullSizeDistance = 8.0f;  // nearer than this a tag has its full size
  float minScale = 0.75f;
  float fadeDistance = 30.0f;  // from here the tag fades ...
  float maxDistance = 40.0f;   // ... and is gone here
  float gap = 2.0f;            // pixels between stacked tags
  // A tag climbs over at most this many others; in a thicker crowd the farther ones give way.
  int maxLift = 3;
};

// One place per spot, in the same order. Nearer tags are placed first and keep their spot.
std::vector<NameTagPlace> LayOutNameTags(const std::vector<NameTagSpot>& spots,
                                         const NameTagStyle& style);

}  // namespace game
