#pragma once

#include <algorithm>
#include <cstdint>

namespace net {

// A token bucket over the server's clock: it earns `perSecond` tokens a second up to `burst`, and
// each counted event spends one. Used for a peer's messages and for its joins and leaves.
class RateBudget {
 public:
  RateBudget() = default;
  RateBudget(double perSecond, double burst, int64_t nowMicros)
      : perSecond_(perSecond), burst_(burst), tokens_(burst), lastRefill_(nowMicros) {}

  // Adds what the time since the last spend earned, then spends `count` tokens; false (nothing
  // spent) when fewer are left.
  bool Spend(int64_t nowMicros, double count = 1) {
    double elapsed = static_cast<double>(nowMicros - lastRefill_) / 1e6;
    lastRefill_ = nowMicros;
    tokens_ = std::min(burst_, tokens_ + elapsed * perSecond_);
    if (tokens_ < count) return false;
    tokens_ -= count;
    return true;
  }

 private:
  double perSecond_ = 0;
  double burst_ = 0;
  double tokens_ = 0;
  int64_t lastRefill_ = 0;
};

}  // namespace net
