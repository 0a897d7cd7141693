/*
 * Turns text into log-ready escapes byte by byte and tests text for the same control characters,
 * with IsC0 and IsC1At deciding for both functions.
 */
#include "net/protocol/Printable.h"

#include <algorithm>
#include <cstdio>

namespace net {

namespace {

bool IsC0(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// U+0080 to U+009F: 0xC2 followed by 0x80..0x9F.
bool IsC1At(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

}  // namespace

std::string Printable(std::string_view text, size_t maxBytes) {
  std::string out;
  // The limit is checked before each append, so the longest escape, six bytes, can still start at
  // maxBytes - 1. With 256 that gives 255 + 6, plus 3 for the dots, which is 264, hence the 8.
  out.reserve(std::min(text.size(), maxBytes) + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (out.size() >= maxBytes) {
      out += "...";
      break;
    }
    auto c = static_cast<unsigned char>(text[i]);
    char buf[8];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (IsC0(c)) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else if (IsC1At(text, i)) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
      out += buf;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool HasControlCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsC0(static_cast<unsigned char>(text[i])) || IsC1At(text, i)) return true;
  }
  return false;
}

}  // namespace net
