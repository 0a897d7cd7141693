/*
 * Checks the text SeedBuilder makes from a name, a separator and a time: an MD5 digest, the
 * separator and the UTC time. One test checks the shape for the current time with HasSeedForm, the
 * others compare fixed times with exact results.
 */
#include "game/account/backend/SeedBuilder.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// 32 lowercase hexadecimal digits, "::", then "dddd-dd-dd dd:dd:dd".
bool HasSeedForm(const std::string& seed) {
  // h stands for a hexadecimal digit, d for a decimal one, and other characters for themselves.
  // The whole is 32 + 2 + 19 = 53 characters long.
  const std::string pattern = std::string(32, 'h') + "::dddd-dd-dd dd:dd:dd";
  // Checked first, so that the loop can index the pattern with positions of the seed.
  if (seed.size() != pattern.size()) return false;
  for (size_t i = 0; i < seed.size(); ++i) {
    char c = seed[i];
    bool ok = pattern[i] == 'h'   ? (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')
              : pattern[i] == 'd' ? c >= '0' && c <= '9'
                                  : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

TEST(SeedBuilder, FormIsHashSeparatorAndUtcTime) {
  EXPECT_TRUE(HasSeedForm(SeedBuilder::CalculateSeed("Runner", "::", system_clock::now())));
  EXPECT_TRUE(HasSeedForm(SeedBuilder::CalculateSeed("", "::", system_clock::now())));
  // Six characters too many, so the length check refuses it.
  EXPECT_FALSE(HasSeedForm("ABCDEF" + SeedBuilder::CalculateSeed("", "::", system_clock::now())));
  // The right length, but capital letters are not accepted as hexadecimal digits.
  EXPECT_FALSE(HasSeedForm(std::string(32, 'A') + "::2026-03-04 05:06:07"));
}

TEST(SeedBuilder, KnownValue) {
  // 2026-03-04 05:06:07 UTC; the digests were computed with the md5sum command:
  //   h1 = md5("player1") = 5d2bbc279b5ce75815849d5e3f0533ec
  //   h2 = md5(h1 + "::" + "2026-03-04 05:06:07")
  system_clock::time_point when{seconds(1772600767)};
  EXPECT_EQ(SeedBuilder::FormatUtc(when), "2026-03-04 05:06:07");
  EXPECT_EQ(SeedBuilder::CalculateMD5("player1"), "5d2bbc279b5ce75815849d5e3f0533ec");
  EXPECT_EQ(SeedBuilder::CalculateSeed("player1", "::", when),
            "16cf28ec7dc8d4ce118c8d09195b0c2f::2026-03-04 05:06:07");
}

TEST(SeedBuilder, TwoDigitFieldsAndFourDigitYear) {
  system_clock::time_point when{seconds(946684800)};  // 2000-01-01 00:00:00
  // Month and day 1 must come out as 01, and midnight as 00:00:00.
  EXPECT_EQ(SeedBuilder::FormatUtc(when), "2000-01-01 00:00:00");
}

}  // namespace
}  // namespace game
