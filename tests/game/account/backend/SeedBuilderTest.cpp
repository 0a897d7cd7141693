#include "game/account/backend/SeedBuilder.h"

#include <gtest/gtest.h>

#include <regex>

namespace game {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

TEST(SeedBuilder, FormIsHashSeparatorAndUtcTime) {
  const std::regex form("^[0-9a-f]{32}::[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$");
  EXPECT_TRUE(
      std::regex_match(SeedBuilder::CalculateSeed("Runner", "::", system_clock::now()), form));
  EXPECT_TRUE(std::regex_match(SeedBuilder::CalculateSeed("", "::", system_clock::now()), form));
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
  EXPECT_EQ(SeedBuilder::FormatUtc(when), "2000-01-01 00:00:00");
}

}  // namespace
}  // namespace game
