/*
 * Decides whether a seed was made for a given user name near a given time. Check cuts the seed at
 * fixed offsets into hash, separator and time, tests the form, then the clock window, and
 * recomputes the hash last. ParseUtc turns the time into epoch seconds by calendar arithmetic
 * alone, so the process's time zone plays no part.
 */
#include "backend/api/SeedCheck.h"

#include <sodium.h>

#include "engine/crypto/Md5.h"

namespace backend {
namespace {

constexpr size_t kHashLength = 32;
constexpr size_t kTimeLength = 19;

bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Does not test the range against the text's length, so the caller must have done so. Only digits
// pass, no sign or blank: "0007" gives 7.
bool Digits(std::string_view text, size_t from, size_t count, int& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: 2024-02-29 is day 365 (from 0) of
  // year 2023.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Adding -3 to an unsigned month wraps around to the right result: March becomes 0, January 10.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe 135080: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

int64_t SeedCheck::ParseUtc(std::string_view text) {
  // The length is tested first, which keeps the fixed indexes here and in Digits inside the text.
  if (text.size() != kTimeLength || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':') {
    return -1;
  }
  int year, month, day, hour, minute, second;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
      !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second)) {
    return -1;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return -1;
  int monthDays = kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
  if (day > monthDays || hour > 23 || minute > 59 || second > 59) return -1;
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         hour * 3600 + minute * 60 + second;
}

SeedCheck::Outcome SeedCheck::Check(std::string_view seed, std::string_view username,
                                    int64_t now) const {
  // With a one-character separator the seed must have 32 + 1 + 19 = 52 characters. The slices
  // below rely on this.
  if (seed.size() != kHashLength + separator_.size() + kTimeLength) return Outcome::Malformed;
  std::string_view hash = seed.substr(0, kHashLength);
  std::string_view separator = seed.substr(kHashLength, separator_.size());
  std::string_view time = seed.substr(kHashLength + separator_.size());
  if (!IsLowerHex(hash) || separator != separator_) return Outcome::Malformed;
  int64_t stamp = ParseUtc(time);
  // A date before 1970 is negative as well and ends here too.
  if (stamp < 0) return Outcome::Malformed;
  // Both ends are inclusive: with a window of 300, a stamp 300 seconds off passes and one 301 off
  // is stale.
  if (stamp > now + windowSeconds_ || stamp < now - windowSeconds_) return Outcome::Stale;
  std::string expected =
      engine::crypto::Md5::Hex(engine::crypto::Md5::Hex(username) + separator_ + std::string(time));
  if (sodium_memcmp(expected.data(), hash.data(), kHashLength) != 0) return Outcome::WrongUser;
  return Outcome::Ok;
}

const char* SeedCheck::Describe(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok:
      return "ok";
    case Outcome::Malformed:
      return "Invalid seed";
    case Outcome::Stale:
      return "Seed expired";
    // The same text as for Malformed, so the message does not tell a wrong name from a wrong form.
    case Outcome::WrongUser:
      return "Invalid seed";
  }
  return "Invalid seed";
}

}  // namespace backend
