#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace backend {

// Checks a `seed` request header: h2, the separator and a "yyyy-MM-dd HH:mm:ss" UTC time,
// where h2 = MD5(MD5(user name) + separator + time) in lowercase hexadecimal. It proves the
// request was built just now for this account.
class SeedCheck {
 public:
  enum class Outcome { Ok, Malformed, Stale, WrongUser };

  SeedCheck(std::string separator, int64_t windowSeconds)
      : separator_(std::move(separator)), windowSeconds_(windowSeconds) {}

  Outcome Check(std::string_view seed, std::string_view username, int64_t now) const;

  static const char* Describe(Outcome outcome);
  // Seconds since the epoch for "yyyy-MM-dd HH:mm:ss" read as UTC; -1 when malformed.
  static int64_t ParseUtc(std::string_view text);

 private:
  std::string separator_;
  int64_t windowSeconds_;
};

}  // namespace backend
