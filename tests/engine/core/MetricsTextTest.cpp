#include "engine/core/MetricsText.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(MetricsTextTest, FamiliesAndLabelledSamplesInTheTextFormat) {
  MetricsText page;
  page.Family("x_total", "counter", "Things\nseen");
  page.Sample("x_total", {{"a", "1"}, {"b", "two"}}, uint64_t{7});
  page.Sample("x_total", {}, 0.5);
  page.Sample("x_total", {{"le", "+Inf"}}, std::numeric_limits<double>::infinity());
  EXPECT_EQ(page.Text(),
            "# HELP x_total Things seen\n"
            "# TYPE x_total counter\n"
            "x_total{a=\"1\",b=\"two\"} 7\n"
            "x_total 0.5\n"
            "x_total{le=\"+Inf\"} +Inf\n");
}

// A label value comes from outside (a request path, a room name): it must not end the sample
// line or the quoted value early.
TEST(MetricsTextTest, LabelValuesCannotBreakTheLine) {
  MetricsText page;
  page.Sample("m", {{"path", "/a\"} 99\nforged 1 \\"}}, uint64_t{1});
  EXPECT_EQ(page.Text(), "m{path=\"/a\\\"} 99\\nforged 1 \\\\\"} 1\n");
  EXPECT_EQ(page.Text().find('\n'), page.Text().size() - 1);
}

}  // namespace
}  // namespace engine
