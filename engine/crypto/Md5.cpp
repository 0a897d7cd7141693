#include "engine/crypto/Md5.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace engine::crypto {

std::string Md5::Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    // Only an OpenSSL build without MD5 gets here; there is no meaningful fallback value.
    throw std::runtime_error("MD5 digest is not available");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

}  // namespace engine::crypto
