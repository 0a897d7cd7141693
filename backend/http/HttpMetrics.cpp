/*
 * Collects request counts and latencies and writes them as a metrics page. Begin stores a start
 * time under the calling thread's id; End takes it out, reduces the path to an endpoint label and
 * passes both to Record, which updates the totals. Text prints those totals along with the
 * connection pool figures it is handed. One mutex guards the start times and the totals.
 */
#include "backend/http/HttpMetrics.h"

#include "engine/core/MetricsText.h"

namespace backend {

namespace {

// Routes whose last segment is a value (a map name, a result number, a tournament id).
constexpr const char* kParameterRoutes[] = {
    "/api/user/playmap/",     "/api/user/finishmap/",       "/api/tournaments/join/",
    "/api/tournaments/exit/", "/api/tournaments/complete/",
};

}  // namespace

std::string HttpMetrics::Endpoint(const std::string& path, int status) {
  if (status == 404) return "unmatched";
  for (const char* prefix : kParameterRoutes) {
    std::string p(prefix);
    // "/api/user/playmap/Forest" becomes "/api/user/playmap/:param". The prefix alone, with
    // nothing after it, falls through and keeps its own path as the label.
    if (path.size() > p.size() && path.compare(0, p.size(), p) == 0) return p + ":param";
  }
  return path;
}

void HttpMetrics::Begin() {
  std::lock_guard lock(mutex_);
  // The thread id is the key, so a thread can time one request at a time; a second Begin
  // overwrites the first start.
  started_[std::this_thread::get_id()] = Clock::now();
}

void HttpMetrics::End(const std::string& method, const std::string& path, int status) {
  // Stays 0 when no Begin ran on this thread; the request is still counted.
  double seconds = 0;
  {
    // This scope must close before Record is called: Record takes the same mutex, which is not
    // recursive.
    std::lock_guard lock(mutex_);
    auto it = started_.find(std::this_thread::get_id());
    if (it != started_.end()) {
      seconds = std::chrono::duration<double>(Clock::now() - it->second).count();
      started_.erase(it);
    }
  }
  Record(method, Endpoint(path, status), status, seconds);
}

void HttpMetrics::Record(const std::string& method, const std::string& endpoint, int status,
                         double seconds) {
  // Methods other than these are answered by the library alone; they share one label.
  std::string m = method == "GET" || method == "POST" || method == "HEAD" ? method : "other";
  std::lock_guard lock(mutex_);
  requests_[{endpoint, m, status}]++;
  Latency& l = latency_[endpoint];
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    // Buckets are cumulative: 0.03 s adds one to each of the seven from 0.05 to 5. A request over
    // 5 s adds to none and shows only in the count and sum.
    if (seconds <= kBuckets[i]) l.buckets[i]++;
  }
  l.count++;
  l.sum += seconds;
}

std::string HttpMetrics::Text(const PoolFigures& pool) const {
  engine::MetricsText page;
  using Labels = engine::MetricsText::Labels;
  // Held until the page is built, so the figures on one page agree with each other; a Begin or End
  // on another thread waits meanwhile.
  std::lock_guard lock(mutex_);
  page.Family("partyrun_backend_requests_total", "counter",
              "Requests answered, by endpoint, method and status");
  for (const auto& [key, count] : requests_) {
    const auto& [endpoint, method, status] = key;
    page.Sample(
        "partyrun_backend_requests_total",
        Labels{{"endpoint", endpoint}, {"method", method}, {"status", std::to_string(status)}},
        count);
  }
  page.Family("partyrun_backend_request_seconds", "histogram",
              "Time from the request's start to its reply, by endpoint");
  for (const auto& [endpoint, l] : latency_) {
    for (size_t i = 0; i < kBuckets.size(); ++i) {
      char le[32];
      // "%g" gives short bounds such as "0.0025" and "1" for the label.
      std::snprintf(le, sizeof le, "%g", kBuckets[i]);
      page.Sample("partyrun_backend_request_seconds_bucket",
                  Labels{{"endpoint", endpoint}, {"le", le}}, l.buckets[i]);
    }
    // The "+Inf" bucket holds every request, so it equals the count printed below.
    page.Sample("partyrun_backend_request_seconds_bucket",
                Labels{{"endpoint", endpoint}, {"le", "+Inf"}}, l.count);
    page.Sample("partyrun_backend_request_seconds_sum", Labels{{"endpoint", endpoint}}, l.sum);
    page.Sample("partyrun_backend_request_seconds_count", Labels{{"endpoint", endpoint}}, l.count);
  }
  page.Family("partyrun_backend_db_connections", "gauge",
              "Database connections: the pool's limit, those open, and those idle");
  page.Sample("partyrun_backend_db_connections", Labels{{"state", "limit"}}, uint64_t{pool.limit});
  page.Sample("partyrun_backend_db_connections", Labels{{"state", "open"}}, uint64_t{pool.open});
  page.Sample("partyrun_backend_db_connections", Labels{{"state", "idle"}}, uint64_t{pool.idle});
  page.Family("partyrun_backend_db_waiting", "gauge", "Requests waiting for a database connection");
  page.Sample("partyrun_backend_db_waiting", {}, uint64_t{pool.waiting});
  return page.Text();
}

}  // namespace backend
