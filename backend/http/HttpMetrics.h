#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "backend/store/ConnectionPool.h"

namespace backend {

// The web service's request figures: a count by endpoint, method and status, and a latency
// histogram by endpoint. Safe to call from every request thread. The endpoint is the route a
// path belongs to, never the raw path, so a client cannot grow the page without bound.
class HttpMetrics {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1,    2.5,   5};

  // Called as a request begins and when its reply is written, on the request's thread.
  void Begin();
  void End(const std::string& method, const std::string& path, int status);
  void Record(const std::string& method, const std::string& endpoint, int status, double seconds);

  std::string Text(const PoolFigures& pool) const;

  // "/api/user/playmap/Forest" -> "/api/user/playmap/:name"; a path no route serves (status 404)
  // -> "unmatched".
  static std::string Endpoint(const std::string& path, int status);

 private:
  struct Latency {
    std::array<uint64_t, kBuckets.size()> buckets{};
    uint64_t count = 0;
    double sum = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::thread::id, Clock::time_point> started_;
  std::map<std::tuple<std::string, std::string, int>, uint64_t> requests_;
  std::map<std::string, Latency> latency_;
};

}  // namespace backend
