/*
 * Checks how ParseRichText splits marked-up text into runs, where a run is either text in one
 * style or a sprite. A table pairs each input with its expected runs, built by small helpers; the
 * test parses the input from a common base style and compares field by field. Tags that cannot be
 * understood must come back as text instead of vanishing. The last test covers the flag on Text
 * that turns parsing off.
 */
#include <gtest/gtest.h>

#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

namespace {

using engine::Color;
using engine::TextRun;
using engine::TextStyle;

// The style that parsing starts from. The percent, relative and em sizes in the table are worked
// out from its size of 20.
TextStyle Base() {
  return TextStyle{.size = 20.0f};
}
TextStyle Styled(bool bold, bool italic, Color color = engine::kWhite, float size = 20.0f) {
  return TextStyle{.bold = bold, .italic = italic, .color = color, .size = size};
}
TextRun Run(std::string text, TextStyle style = Base()) {
  TextRun run;
  run.text = std::move(text);
  run.style = style;
  return run;
}
// A sprite run has no text. Either the name is set and the index stays -1, or the name is empty
// and the index selects the sprite.
TextRun Sprite(std::string name, int index = -1) {
  TextRun run;
  run.style = Base();
  run.sprite = std::move(name);
  run.spriteIndex = index;
  return run;
}

struct RichCase {
  std::string name;
  std::string input;
  std::vector<TextRun> runs;
};

// GoogleTest finds this by argument type when it prints a parameter; without it the struct would
// appear as raw bytes.
void PrintTo(const RichCase& c, std::ostream* os) {
  *os << c.name;
}

class RichTextTable : public ::testing::TestWithParam<RichCase> {};

TEST_P(RichTextTable, ParsesIntoRuns) {
  const auto& c = GetParam();
  auto runs = engine::ParseRichText(c.input, Base());
  // Has to stop the test on a mismatch, as the loop uses the same i for both lists.
  ASSERT_EQ(runs.size(), c.runs.size()) << c.input;
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].text, c.runs[i].text) << c.input << " run " << i;
    EXPECT_EQ(runs[i].style.bold, c.runs[i].style.bold) << c.input << " run " << i;
    EXPECT_EQ(runs[i].style.italic, c.runs[i].style.italic) << c.input << " run " << i;
    EXPECT_FLOAT_EQ(runs[i].style.size, c.runs[i].style.size) << c.input << " run " << i;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(runs[i].style.color[k], c.runs[i].style.color[k], 1e-3)
          << c.input << " run " << i;
    }
    EXPECT_EQ(runs[i].sprite, c.runs[i].sprite) << c.input << " run " << i;
    EXPECT_EQ(runs[i].spriteIndex, c.runs[i].spriteIndex) << c.input << " run " << i;
  }
}

const Color kRed{1, 0, 0, 1};
// Hex 80 is 128, and 128 / 255 = 0.50196.
const Color kHalfGreen{0, 0.5019608f, 0, 0.5019608f};

// From the base size of 20, 150% gives 30, +4 gives 24 and 0.5em gives 10. A closing tag returns
// to the style before its opening tag, so c is red again after the nested white. A rejected
// opening tag opens nothing, which is why its closing tag stays as text too, all in a single run.
// An opening tag that is never closed still applies up to the end. Empty input gives no run at
// all, not one empty run.
INSTANTIATE_TEST_SUITE_P(
    Tags, RichTextTable,
    ::testing::Values(
        RichCase{"plain", "Qualified", {Run("Qualified")}}, RichCase{"empty", "", {}},
        RichCase{"bold", "a<b>b</b>c", {Run("a"), Run("b", Styled(true, false)), Run("c")}},
        RichCase{"nested",
                 "<b>x<i>y</i></b>",
                 {Run("x", Styled(true, false)), Run("y", Styled(true, true))}},
        RichCase{"named colour", "<color=red>3</color>", {Run("3", Styled(false, false, kRed))}},
        RichCase{"hex colour with alpha",
                 "<color=#00800080>go</color>",
                 {Run("go", Styled(false, false, kHalfGreen))}},
        RichCase{"quoted short hex",
                 "<color=\"#F00\">!</color>",
                 {Run("!", Styled(false, false, kRed))}},
        RichCase{
            "colours nest",
            "<color=red>a<color=white>b</color>c</color>",
            {Run("a", Styled(false, false, kRed)), Run("b"), Run("c", Styled(false, false, kRed))}},
        RichCase{"size in pixels",
                 "<size=40>BIG</size>",
                 {Run("BIG", Styled(false, false, engine::kWhite, 40))}},
        RichCase{"size percent",
                 "<size=150%>x</size>",
                 {Run("x", Styled(false, false, engine::kWhite, 30))}},
        RichCase{"size relative",
                 "<size=+4>x</size>",
                 {Run("x", Styled(false, false, engine::kWhite, 24))}},
        RichCase{"size em",
                 "<size=0.5em>x</size>",
                 {Run("x", Styled(false, false, engine::kWhite, 10))}},
        RichCase{"sprite by name",
                 "You won 5 <sprite name=crown> !",
                 {Run("You won 5 "), Sprite("crown"), Run(" !")}},
        RichCase{"sprite quoted", "<sprite name=\"coin gold\">", {Sprite("coin gold")}},
        RichCase{"sprite by index", "<sprite=2>", {Sprite("", 2)}},
        RichCase{"unknown tag kept", "<u>x</u>", {Run("<u>x</u>")}},
        RichCase{"bad colour kept", "<color=blurple>x</color>", {Run("<color=blurple>x</color>")}},
        RichCase{"bad size kept", "<size=big>x", {Run("<size=big>x")}},
        RichCase{"closing nothing kept", "a</b>", {Run("a</b>")}},
        RichCase{"unclosed bracket", "1 < 2", {Run("1 < 2")}},
        RichCase{
            "bracket before tag", "a < <b>b</b>", {Run("a < "), Run("b", Styled(true, false))}},
        RichCase{"empty tag kept", "<>", {Run("<>")}},
        RichCase{"unclosed open tag runs on", "<b>bold", {Run("bold", Styled(true, false))}},
        RichCase{"case insensitive", "<B>x</B>", {Run("x", Styled(true, false))}}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest allows only letters, digits and underscores in test names, so "size in pixels"
      // becomes size_in_pixels. Case names must still differ from each other after this
      // replacement.
      for (char& ch : n) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

TEST(Text, RichTextOffKeepsTagsAsWritten) {
  engine::Text text;
  text.text = "<b>3</b>";
  text.richText = false;
  auto runs = text.Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "<b>3</b>");
  // The flag changes on the same object after a first read, and PlainText must go by its current
  // value and drop the tags.
  text.richText = true;
  EXPECT_EQ(text.PlainText(), "3");
}

}  // namespace
