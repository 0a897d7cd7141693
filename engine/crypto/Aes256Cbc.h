#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// AES-256 in CBC mode with PKCS#7 padding. Bytes travel in std::string; key and vector must be
// exactly 32 and 16 bytes. A fresh cipher context is made for every call.
class Aes256Cbc {
 public:
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kIvSize = 16;
  static constexpr size_t kBlockSize = 16;

  // Empty optional when the key or vector has the wrong size.
  static std::optional<std::string> Encrypt(std::string_view plain, std::string_view key,
                                            std::string_view iv);
  // Empty optional when the cipher text is not a whole, non-zero number of blocks, the padding
  // is invalid, or the key or vector has the wrong size.
  static std::optional<std::string> Decrypt(std::string_view cipher, std::string_view key,
                                            std::string_view iv);
};

}  // namespace engine::crypto
