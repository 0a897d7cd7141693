#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/UiMath.h"

namespace engine {

struct TextStyle {
  bool bold = false;
  bool italic = false;
  Color color = kWhite;
  float size = 14.0f;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A stretch of text in one style, or one inline sprite (sprite set, text empty).
struct TextRun {
  std::string text;
  TextStyle style;
  std::string sprite;    // <sprite name=...>
  int spriteIndex = -1;  // <sprite=N>
  bool isSprite() const { return !sprite.empty() || spriteIndex >= 0; }
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits text with the tags <b>, <i>, <color=...>, <size=...> and <sprite name=...> (and
// <sprite=N>) into runs. Tags nest; a closing tag ends the innermost open tag of its kind. A tag
// that is not one of these, has a bad value, or closes nothing is kept as text, as written.
// Colours: #RGB, #RRGGBB, #RRGGBBAA or a name (black, blue, green, orange, purple, red, white,
// yellow). Sizes: pixels ("40"), a percentage of the base size ("150%"), "em" of the base size,
// or a change of the base size ("+10", "-4").
std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base);

std::optional<Color> ParseColor(std::string_view value);

}  // namespace engine
