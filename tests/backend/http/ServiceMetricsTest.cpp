// The web service's health and metrics endpoint, on its own port, counting what the service's
// own port answered.

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "backend/Service.h"
#include "tests/backend/support/BackendFixture.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;

// Runs the whole service inside the test process, sends a known set of requests to the players'
// port, and then compares the figures read from the metrics port.
TEST(ServiceMetricsTest, HealthAndRequestFiguresOnTheirOwnPort) {
  std::string skip;
  auto db = TestDatabase::Create(DatabaseKind::Sqlite, skip);
  ASSERT_TRUE(db) << skip;
  engine::Log log(engine::Log::Options{"metrics-test", false, ""});
  Service::Options options;
  options.database = db->Location();
  options.settings = testing::TestSettings();
  // Port 0 asks for a free port here and for the main listener. The chosen metrics port is read
  // after Bind, when it must be a real number.
  options.settings.metricsPort = 0;
  options.bind = "127.0.0.1";
  options.port = 0;
  options.log = &log;
  // The options are moved away and not used again. The service gets the log by pointer, and the
  // log is declared earlier, so it outlives the service.
  Service service(std::move(options));
  int port = service.Bind();
  ASSERT_GT(service.MetricsPort(), 0);
  ASSERT_NE(service.MetricsPort(), port);
  // Run occupies its thread until Stop, so it gets one of its own, and no request is sent before
  // IsRunning reports true.
  std::thread serving([&] { service.Run(); });
  while (!service.IsRunning()) std::this_thread::yield();

  httplib::Client api("127.0.0.1", port);
  ASSERT_TRUE(api.Get("/gamesetting"));
  ASSERT_TRUE(api.Get("/gamesetting"));
  // Only the arrival of a reply matters here, so the check on this route below leaves the status
  // open.
  ASSERT_TRUE(api.Post("/api/user/playmap/Forest", "", "application/x-www-form-urlencoded"));
  auto missing = api.Get("/no/such/route");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  httplib::Client ops("127.0.0.1", service.MetricsPort());
  auto health = ops.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  auto metrics = ops.Get("/metrics");
  ASSERT_TRUE(metrics);
  const std::string& page = metrics->body;
  EXPECT_NE(page.find("partyrun_backend_requests_total{endpoint=\"/gamesetting\",method=\"GET\","
                      "status=\"200\"} 2\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("partyrun_backend_requests_total{endpoint=\"/api/user/playmap/:param\","
                      "method=\"POST\""),
            std::string::npos);
  // The count of 1 depends on the order: the players' port is asked for /metrics, another 404,
  // only after this page was fetched.
  EXPECT_NE(page.find("endpoint=\"unmatched\",method=\"GET\",status=\"404\"} 1\n"),
            std::string::npos);
  EXPECT_NE(page.find("partyrun_backend_request_seconds_count{endpoint=\"/gamesetting\"} 2\n"),
            std::string::npos);
  EXPECT_NE(page.find("partyrun_backend_db_connections{state=\"open\"} "), std::string::npos);
  // The figures are not served on the players' port.
  auto leaked = api.Get("/metrics");
  ASSERT_TRUE(leaked);
  EXPECT_EQ(leaked->status, 404);

  // Stop must come before join, which would otherwise wait for a Run that does not return.
  service.Stop();
  serving.join();
}

}  // namespace
}  // namespace backend
