#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace game {

// The `seed` request header: h2, the separator, then t, where t is the UTC time as
// "yyyy-MM-dd HH:mm:ss", h1 = MD5 of the user name and h2 = MD5 of h1 + separator + t, both
// as 32 lowercase hexadecimal digits. Built fresh for every request.
class SeedBuilder {
 public:
  static std::string CalculateSeed(std::string_view username, std::string_view separator,
                                   std::chrono::system_clock::time_point now);
  static std::string CalculateMD5(std::string_view input);
  static std::string FormatUtc(std::chrono::system_clock::time_point when);
};

}  // namespace game
