#pragma once

#include <string>
#include <vector>

#include "engine//ui/Graphic.h"
#include "engine/ui/JsonEnum.h"
#include "engine/ui/RichText.h"

namespace engine {

// A label. With richText on, the tags of ParseRichText style parts of it; the drawing layer lays
// out the runs inside the element's rectangle.
class Text : public Graphic {
 public:
  enum class FontStyle { Normal, Bold, Italic, BoldItalic };

  void DescribeFields(Fields& f) override;

  std::string text;
  std::string font;
  float fontSize = 14.0f;
  FontStyle fontStyle = FontStyle::Normal;
  Alignment alignment = Alignment::UpperLeft;
  bool richText = true;
  bool wordWrap = true;

  void SetText(std::string value) { text = std::move(value); }
  // The text split into styled runs (one run of the whole text without rich text).
  std::vector<TextRun> Runs() const;
  // The text without its tags, as a reader sees it (sprites drop out).
  std::string PlainText() const;
};

PARTYRUN_JSON_ENUM(Text::FontStyle, {{Text::FontStyle::Normal, "Normal"},
                                     {Text::FontStyle::Bold, "Bold"},
                                     {Text::FontStyle::Italic, "Italic"},
                                     {Text::FontStyle::BoldItalic, "BoldItalic"}})

}  // namespace engine
