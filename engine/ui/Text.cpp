/*
 * Builds a base style from the label's fields and splits the text anew on each call, so changed
 * fields need no notification.
 */
#include "engine/ui/Text.h"

namespace engine {

void Text::DescribeFields(Fields& f) {
  Graphic::DescribeFields(f);
  f("text", text)("font", font)("fontSize", fontSize)("fontStyle", fontStyle)(
      "alignment", alignment)("richText", richText)("wordWrap", wordWrap);
}

std::vector<TextRun> Text::Runs() const {
  TextStyle base;
  base.bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldItalic;
  base.italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldItalic;
  base.color = color * tint();  // the drawing layer multiplies in the groups' alpha
  base.size = fontSize;
  if (!richText) {
    // Matches ParseRichText, which also gives no runs for empty text.
    if (text.empty()) return {};
    TextRun run;
    run.text = text;
    run.style = base;
    return {run};
  }
  return ParseRichText(text, base);
}

std::string Text::PlainText() const {
  std::string out;
  // Using Runs keeps refused tags in the result, just as they are displayed.
  for (const auto& run : Runs()) out += run.text;
  return out;
}

}  // namespace engine
