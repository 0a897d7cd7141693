#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// Enciphers text values for the local store: the text is reduced to 7-bit ASCII (each other
// character becomes one "?"), enciphered with AES-256-CBC/PKCS#7 under a fixed key and vector
// taken as ASCII bytes, and written as Base64.
class TextCipher {
 public:
  // Throws std::invalid_argument unless key has exactly 32 and iv exactly 16 ASCII characters.
  TextCipher(std::string key, std::string iv);

  std::string Encrypt(std::string_view text) const;
  // Empty optional when the input is not Base64, not whole blocks, or its padding is invalid
  // (a value written under another key, most often). The empty text is not a valid input.
  std::optional<std::string> Decrypt(std::string_view base64) const;

  // Each UTF-8 sequence outside 7-bit ASCII, and each byte that is not valid UTF-8, becomes "?".
  static std::string ToAscii(std::string_view utf8);

 private:
  std::string key_;
  std::string iv_;
};

}  // namespace engine::crypto
