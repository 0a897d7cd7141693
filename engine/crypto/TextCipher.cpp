/*
 * Turns text into enciphered Base64 and back by chaining the ASCII reduction, the AES class and
 * the Base64 class. Key and vector are checked once, at construction, and do not change
 * afterwards. Encryption throws on failure, while decryption returns an empty optional, because
 * bad stored input is an expected case.
 */
#include "engine/crypto/TextCipher.h"

#include <stdexcept>

#include "engine/crypto/Aes256Cbc.h"
#include "engine/crypto/Base64.h"

namespace engine::crypto {
namespace {

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when it is malformed.
size_t SequenceLength(std::string_view text, size_t i) {
  auto lead = static_cast<unsigned char>(text[i]);
  // Leads 0x80 to 0xC1 give 0: they are continuation bytes, or could only start an overlong form.
  // Leads from 0xF5 up match the three-byte case here, so the next line resets them.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF5) length = 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  // The length is at least 2 by now and was checked against the end, so this index is in range.
  auto second = static_cast<unsigned char>(text[i + 1]);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // surrogate
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
  return length;
}

}  // namespace

TextCipher::TextCipher(std::string key, std::string iv) : key_(std::move(key)), iv_(std::move(iv)) {
  // The checks read the members, since the parameters have already been moved from.
  if (key_.size() != Aes256Cbc::kKeySize || !IsAscii(key_)) {
    throw std::invalid_argument("the store cipher key must be exactly 32 ASCII characters");
  }
  if (iv_.size() != Aes256Cbc::kIvSize || !IsAscii(iv_)) {
    throw std::invalid_argument("the store cipher vector must be exactly 16 ASCII characters");
  }
}

std::string TextCipher::ToAscii(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c <= 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t length = SequenceLength(utf8, i);
    out += '?';
    // A malformed byte is skipped alone, so a valid character after it survives: C3 A9 becomes
    // "?", but C3 followed by "a" becomes "?a".
    i += length == 0 ? 1 : length;
  }
  return out;
}

std::string TextCipher::Encrypt(std::string_view text) const {
  auto cipher = Aes256Cbc::Encrypt(ToAscii(text), key_, iv_);
  // The key and vector were checked at construction, so only an OpenSSL fault fails here.
  if (!cipher) throw std::runtime_error("AES-256-CBC encryption failed");
  return Base64::Encode(*cipher);
}

std::optional<std::string> TextCipher::Decrypt(std::string_view base64) const {
  auto cipher = Base64::Decode(base64);
  if (!cipher) return std::nullopt;
  auto plain = Aes256Cbc::Decrypt(*cipher, key_, iv_);
  if (!plain) return std::nullopt;
  for (char& c : *plain) {
    if (static_cast<unsigned char>(c) > 0x7F) c = '?';
  }
  return plain;
}

}  // namespace engine::crypto
