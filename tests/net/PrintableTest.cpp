/*
 * Checks how text is made fit for a single log line. Each table row gives an input, its escaped
 * form and whether it counts as holding control characters; the two answers are separate, since a
 * backslash is escaped yet is no control character.
 */
#include "net/protocol/Printable.h"

#include <gtest/gtest.h>

namespace net {
namespace {

struct PrintableCase {
  const char* name;
  std::string in;
  std::string out;
  bool control;
};

class PrintableTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, EscapesWhatCouldForgeALine) {
  EXPECT_EQ(Printable(GetParam().in), GetParam().out);
  EXPECT_EQ(HasControlCharacters(GetParam().in), GetParam().control);
}

// The NUL row passes a length of 7, as a plain literal would end at the NUL. The C1Csi literal is
// split because \x9b31 would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableTest,
    ::testing::Values(
        PrintableCase{"Plain", "Anna 42", "Anna 42", false},
        PrintableCase{"Utf8Stays", "J\xc3\xbcrgen \xe2\x98\x83", "J\xc3\xbcrgen \xe2\x98\x83",
                      false},
        PrintableCase{"Newline", "Eve\n[error] forged", "Eve\\n[error] forged", true},
        PrintableCase{"CarriageReturnAndTab", "a\rb\tc", "a\\rb\\tc", true},
        PrintableCase{"EscapeAndNul", std::string("x\x1b[2J\0y", 7), "x\\x1b[2J\\x00y", true},
        PrintableCase{"Delete", "a\x7f", "a\\x7f", true},
        PrintableCase{"C1Csi",
                      "a\xc2\x9b"
                      "31m",
                      "a\\u009b31m", true},
        PrintableCase{"C1Boundary", "\xc2\xa0", "\xc2\xa0", false},  // no-break space is text
        // A backslash is doubled, so an escape in the log always came from the escaping.
        PrintableCase{"Backslash", "a\\nb", "a\\\\nb", false}),
    [](const auto& info) { return info.param.name; });

// The limit counts the text and not the dots: 1000 characters cut at 10 give 13, while exactly 10
// stay whole.
TEST(PrintableLength, LongTextIsCut) {
  std::string text(1000, 'a');
  EXPECT_EQ(Printable(text, 10), std::string(10, 'a') + "...");
  EXPECT_EQ(Printable(text.substr(0, 10), 10), std::string(10, 'a'));
}

}  // namespace
}  // namespace net
