/*
 * Checks how requests turn into metric lines, in two separate steps. A table of cases covers the
 * reduction of a path and status to a route label. Then a few requests with ready-made labels are
 * recorded in one HttpMetrics object, and its text page is searched for the expected lines.
 */
#include "backend/http/HttpMetrics.h"

#include <gtest/gtest.h>

namespace backend {
namespace {

struct EndpointCase {
  const char* path;
  int status;
  const char* endpoint;
};

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointTest, PathsShareTheirRoutesLabel) {
  const EndpointCase& c = GetParam();
  EXPECT_EQ(HttpMetrics::Endpoint(c.path, c.status), c.endpoint);
}

// The label holds a placeholder instead of the value, so map names and ids do not each open a new
// series. A 400 still counts under its route, while the 404 cases here fall together under
// "unmatched".
INSTANTIATE_TEST_SUITE_P(
    Paths, EndpointTest,
    ::testing::Values(EndpointCase{"/gamesetting", 200, "/gamesetting"},
                      EndpointCase{"/api/user/playmap/Forest", 200, "/api/user/playmap/:param"},
                      EndpointCase{"/api/user/finishmap/3", 400, "/api/user/finishmap/:param"},
                      EndpointCase{"/api/tournaments/join/17", 200, "/api/tournaments/join/:param"},
                      // The bare prefix is a route of its own (or none), not a value.
                      EndpointCase{"/api/user/playmap/", 404, "unmatched"},
                      EndpointCase{"/wp-admin/anything", 404, "unmatched"}));

// The added newline pins the end of the line: a search for a count of 2 does not accept 25.
bool Has(const std::string& page, const std::string& line) {
  return page.find(line + "\n") != std::string::npos;
}

// Buckets are cumulative: 0.0004 s falls within 0.001, 0.03 s joins it at 0.05, and 7 s exceeds
// even 5, so the counts run 1, 2, 2 and reach 3 at +Inf.
TEST(HttpMetricsTest, CountsByStatusAndFillsTheHistogramCumulatively) {
  HttpMetrics metrics;
  metrics.Record("GET", "/gamesetting", 200, 0.0004);
  metrics.Record("GET", "/gamesetting", 200, 0.03);
  metrics.Record("GET", "/gamesetting", 500, 7.0);
  // A method outside the known ones is reported as "other", so a client cannot add labels by
  // inventing methods.
  metrics.Record("BREW", "unmatched", 404, 0.0);
  // Limit, open, idle and waiting, in that order. Four different numbers make a mix-up between
  // them visible.
  std::string page = metrics.Text({9, 3, 2, 1});
  EXPECT_TRUE(Has(page,
                  "partyrun_backend_requests_total{endpoint=\"/gamesetting\",method=\"GET\","
                  "status=\"200\"} 2"))
      << page;
  EXPECT_TRUE(Has(page,
                  "partyrun_backend_requests_total{endpoint=\"/gamesetting\",method=\"GET\","
                  "status=\"500\"} 1"));
  EXPECT_TRUE(Has(page,
                  "partyrun_backend_requests_total{endpoint=\"unmatched\",method=\"other\","
                  "status=\"404\"} 1"));
  EXPECT_TRUE(Has(
      page, "partyrun_backend_request_seconds_bucket{endpoint=\"/gamesetting\",le=\"0.001\"} 1"));
  EXPECT_TRUE(Has(
      page, "partyrun_backend_request_seconds_bucket{endpoint=\"/gamesetting\",le=\"0.05\"} 2"));
  EXPECT_TRUE(
      Has(page, "partyrun_backend_request_seconds_bucket{endpoint=\"/gamesetting\",le=\"5\"} 2"));
  EXPECT_TRUE(Has(
      page, "partyrun_backend_request_seconds_bucket{endpoint=\"/gamesetting\",le=\"+Inf\"} 3"));
  EXPECT_TRUE(Has(page, "partyrun_backend_request_seconds_count{endpoint=\"/gamesetting\"} 3"));
  EXPECT_TRUE(Has(page, "partyrun_backend_db_connections{state=\"limit\"} 9"));
  EXPECT_TRUE(Has(page, "partyrun_backend_db_connections{state=\"open\"} 3"));
  EXPECT_TRUE(Has(page, "partyrun_backend_db_connections{state=\"idle\"} 2"));
  EXPECT_TRUE(Has(page, "partyrun_backend_db_waiting 1"));
}

}  // namespace
}  // namespace backend
