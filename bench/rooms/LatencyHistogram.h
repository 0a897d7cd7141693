#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// Delivery latencies in 10 µs buckets up to 1 s (slower ones land in the last bucket). Load
// processes send theirs whole to the one that reports, so percentiles come from every sample
// rather than from averaging each process's own percentiles.
class LatencyHistogram {
 public:
  static constexpr int kBucketMicros = 10;
  static constexpr int kBuckets = 100'000;

  void Add(int64_t micros);
  void Merge(const LatencyHistogram& other);
  double PercentileMs(double p) const;
  uint64_t Count() const { return count_; }
  int64_t MaxMicros() const { return maxMicros_; }

  // One line of "max count bucket:n bucket:n …" with only the buckets that hold samples.
  std::string Serialize() const;
  static bool Parse(const std::string& text, LatencyHistogram& out);

 private:
  std::vector<uint64_t> buckets_ = std::vector<uint64_t>(kBuckets, 0);
  uint64_t count_ = 0;
  int64_t maxMicros_ = 0;
};

}  // namespace net
