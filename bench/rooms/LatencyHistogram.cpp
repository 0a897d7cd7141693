/*
 * Counts latencies in fixed-width buckets, so merging is plain addition and a percentile is found
 * by a running sum. Add, Merge and Parse all keep count_ equal to the sum of the buckets, which
 * PercentileMs relies on.
 */
#include "bench/rooms/LatencyHistogram.h"

#include <algorithm>
#include <sstream>

namespace net {

void LatencyHistogram::Add(int64_t micros) {
  micros = std::max<int64_t>(0, micros);
  maxMicros_ = std::max(maxMicros_, micros);
  // 15 µs lands in bucket 1; 5,000,000 µs is held to bucket 99,999, while maxMicros_ keeps the
  // true value.
  buckets_[std::min<int64_t>(micros / kBucketMicros, kBuckets - 1)]++;
  ++count_;
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
  for (int i = 0; i < kBuckets; ++i) buckets_[i] += other.buckets_[i];
  count_ += other.count_;
  maxMicros_ = std::max(maxMicros_, other.maxMicros_);
}

double LatencyHistogram::PercentileMs(double p) const {
  if (count_ == 0) return 0;
  // A zero-based rank, with p from 0 to 1. For samples of 100 and 200 µs, p = 0.5 gives rank 0,
  // found in bucket 10, whose midpoint is 0.105 ms.
  auto target = static_cast<uint64_t>(p * static_cast<double>(count_ - 1));
  uint64_t seen = 0;
  for (int i = 0; i < kBuckets; ++i) {
    seen += buckets_[i];
    if (seen > target) return (i + 0.5) * kBucketMicros / 1000.0;
  }
  return static_cast<double>(maxMicros_) / 1000.0;
}

std::string LatencyHistogram::Serialize() const {
  std::ostringstream out;
  out << maxMicros_ << ' ' << count_;
  for (int i = 0; i < kBuckets; ++i) {
    if (buckets_[i] != 0) out << ' ' << i << ':' << buckets_[i];
  }
  return out.str();
}

bool LatencyHistogram::Parse(const std::string& text, LatencyHistogram& out) {
  // Filled separately so that a refused line leaves out untouched.
  LatencyHistogram parsed;
  std::istringstream in(text);
  uint64_t count = 0;
  if (!(in >> parsed.maxMicros_ >> count) || parsed.maxMicros_ < 0) return false;
  std::string pair;
  while (in >> pair) {
    auto colon = pair.find(':');
    if (colon == std::string::npos) return false;
    size_t used = 0;
    long index = 0;
    unsigned long long n = 0;
    try {
      index = std::stol(pair.substr(0, colon), &used);
      // stol stops quietly at the first non-digit, so the consumed length must match.
      if (used != colon) return false;
      n = std::stoull(pair.substr(colon + 1), &used);
      if (used != pair.size() - colon - 1) return false;
    } catch (const std::exception&) {
      return false;
    }
    if (index < 0 || index >= kBuckets) return false;
    parsed.buckets_[index] += n;
    parsed.count_ += n;
  }
  // The stated total guards against a line cut short on its way between processes.
  if (parsed.count_ != count) return false;
  out = std::move(parsed);
  return true;
}

}  // namespace net
