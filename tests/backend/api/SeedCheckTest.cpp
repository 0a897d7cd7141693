/*
 * Checks how SeedCheck reads a UTC time stamp and how it judges a seed against a user name and the
 * clock. Both tests pass fixed times in, so the real time plays no part.
 */
#include "backend/api/SeedCheck.h"

#include <gtest/gtest.h>

#include "tests/backend/support/BackendFixture.h"

namespace backend {
namespace {

TEST(SeedCheck, ParsesUtcTimeStamps) {
  // -1 stands for a refused text. 2000 is a leap year because 400 divides it, and 2100 is not. The
  // row with the one-digit month is padded to 19 characters, so its length alone does not give it
  // away.
  const std::pair<const char*, int64_t> cases[] = {
      {"1970-01-01 00:00:00", 0},
      {"2000-02-29 12:34:56", 951827696},
      {"2026-12-23 04:26:40", testing::kStartTime},
      {"2026-02-29 00:00:00", -1},
      {"2100-02-29 00:00:00", -1},
      {"2026-04-31 00:00:00", -1},
      {"2026-12-23 24:00:00", -1},
      {"2026-12-23 23:60:00", -1},
      {"2026-12-23T03:33:20", -1},
      {"2026-1-23 03:33:20 ", -1},
      {"2026-12-23 03:33:2x", -1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SeedCheck::ParseUtc(text), expected) << text;
}

TEST(SeedCheck, AcceptsTheGamesFormWithinTheWindow) {
  SeedCheck check("::", 300);
  int64_t now = testing::kStartTime;
  // The window includes both ends: 300 seconds early or late pass, and 301 are stale.
  EXPECT_EQ(check.Check(testing::Seed("P", now - 300), "P", now), SeedCheck::Outcome::Ok);
  EXPECT_EQ(check.Check(testing::Seed("P", now + 300), "P", now), SeedCheck::Outcome::Ok);
  EXPECT_EQ(check.Check(testing::Seed("P", now - 301), "P", now), SeedCheck::Outcome::Stale);
  EXPECT_EQ(check.Check(testing::Seed("Q", now), "P", now), SeedCheck::Outcome::WrongUser);
  // The empty user name is what a game without a stored name sends.
  EXPECT_EQ(check.Check(testing::Seed("", now), "", now), SeedCheck::Outcome::Ok);
}

}  // namespace
}  // namespace backend
