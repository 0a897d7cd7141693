/*
 * Percent-encodes text byte by byte for form bodies and URL paths, which differ only in how a
 * blank is written.
 */
#include "engine/http/UrlEncode.h"

namespace engine {
namespace {

// Fixed ranges give the same answer in every locale, unlike isalnum().
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

std::string Encode(std::string_view text, bool blankAsPlus) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so bytes from 0x80 up index the digits correctly: C3 becomes "%C3".
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string FormEncode(std::string_view text) {
  return Encode(text, true);
}

std::string PathSegmentEncode(std::string_view text) {
  return Encode(text, false);
}

std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    // Encoding both sides keeps separators inside a value from splitting it: a = "1&2" gives
    // "a=1%262".
    body += FormEncode(name);
    body += '=';
    body += FormEncode(value);
  }
  return body;
}

}  // namespace engine
