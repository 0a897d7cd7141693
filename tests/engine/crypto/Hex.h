/*
 * Converts between raw bytes and hex text for the crypto tests.
 */
#pragma once

#include <string>
#include <string_view>

namespace engine::crypto::testing {

inline std::string FromHex(std::string_view hex) {
  std::string out;
  // An odd last digit is dropped; std::stoi throws when a pair does not start with a hex digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so bytes from 0x80 up do not become negative indexes.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace engine::crypto::testing
