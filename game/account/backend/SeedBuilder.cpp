/*
 * Derives the seed from a user name and a moment in time through two rounds of MD5.
 */
#include "game/account/backend/SeedBuilder.h"

#include <ctime>

#include "engine/crypto/Md5.h"

namespace game {

std::string SeedBuilder::CalculateMD5(std::string_view input) {
  return engine::crypto::Md5::Hex(input);
}

std::string SeedBuilder::FormatUtc(std::chrono::system_clock::time_point when) {
  std::time_t time = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  // Fills the caller's own struct rather than a shared static one, and gives UTC whatever the
  // local time zone.
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string SeedBuilder::CalculateSeed(std::string_view username, std::string_view separator,
                                       std::chrono::system_clock::time_point now) {
  // Formatted once, because the same text goes into h2 and in clear after it; a second reading of
  // the time could differ.
  std::string t = FormatUtc(now);
  std::string h1 = CalculateMD5(username);
  std::string h2 = CalculateMD5(h1 + std::string(separator) + t);
  return h2 + std::string(separator) + t;
}

}  // namespace game
