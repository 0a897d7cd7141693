#include "bench/rooms/LatencyHistogram.h"

#include <gtest/gtest.h>

namespace net {
namespace {

// Two load processes with very different latencies: the merged percentiles must be those of all
// samples together, which an average of the two processes' own percentiles is not.
TEST(LatencyHistogram, MergedPercentilesAreThoseOfAllSamples) {
  LatencyHistogram fast, slow, together;
  for (int i = 0; i < 9'900; ++i) {
    fast.Add(1'000);
    together.Add(1'000);
  }
  for (int i = 0; i < 100; ++i) {
    slow.Add(30'000 + i);
    together.Add(30'000 + i);
  }
  LatencyHistogram merged;
  merged.Merge(fast);
  merged.Merge(slow);
  for (double p : {0.5, 0.99, 0.995, 1.0}) {
    EXPECT_DOUBLE_EQ(merged.PercentileMs(p), together.PercentileMs(p)) << p;
  }
  EXPECT_EQ(merged.Count(), 10'000u);
  EXPECT_EQ(merged.MaxMicros(), 30'099);
  // The 99.5th sample lies among the slow process's hundred, far from the average of the two
  // processes' own 99.5th percentiles.
  EXPECT_GT(merged.PercentileMs(0.995), 29.0);
  EXPECT_NEAR(merged.PercentileMs(0.5), 1.0, 0.01);
}

TEST(LatencyHistogram, CrossesBetweenProcessesWhole) {
  LatencyHistogram h;
  for (int64_t us : {0, 5, 15, 999, 1'000, 25'000, 999'999, 5'000'000, -7}) h.Add(us);
  LatencyHistogram back;
  ASSERT_TRUE(LatencyHistogram::Parse(h.Serialize(), back));
  EXPECT_EQ(back.Count(), h.Count());
  EXPECT_EQ(back.MaxMicros(), 5'000'000);
  for (double p : {0.0, 0.25, 0.5, 0.75, 0.9, 1.0}) {
    EXPECT_DOUBLE_EQ(back.PercentileMs(p), h.PercentileMs(p)) << p;
  }
  LatencyHistogram empty;
  ASSERT_TRUE(LatencyHistogram::Parse(LatencyHistogram().Serialize(), empty));
  EXPECT_EQ(empty.Count(), 0u);
}

TEST(LatencyHistogram, RefusesDamagedLines) {
  LatencyHistogram h;
  h.Add(100);
  h.Add(200);
  std::string whole = h.Serialize();  // "200 2 10:1 20:1"
  struct Case {
    const char* why;
    std::string text;
  };
  const Case cases[] = {
      {"cut short: fewer samples than stated", whole.substr(0, whole.rfind(' '))},
      {"empty", ""},
      {"no count", "200"},
      {"bucket past the end", "200 1 100000:1"},
      {"negative bucket", "200 1 -1:1"},
      {"no colon", "200 1 10"},
      {"not a number", "200 1 10:x"},
      {"trailing junk in a pair", "200 1 10:1x"},
      {"negative maximum", "-5 0"},
  };
  for (const Case& c : cases) {
    LatencyHistogram out;
    out.Add(42);
    EXPECT_FALSE(LatencyHistogram::Parse(c.text, out)) << c.why;
    EXPECT_EQ(out.Count(), 1u) << c.why << ": a refused line leaves the target alone";
  }
}

}  // namespace
}  // namespace net
