/*
 * Encrypts and decrypts whole byte strings through OpenSSL's EVP interface. Both public methods
 * check sizes first and then share one routine, which differs only in its direction flag. A
 * failure at any step gives an empty optional, so a caller does not see partial output.
 */
#include "engine/crypto/Aes256Cbc.h"

#include <openssl/evp.h>

#include <memory>

namespace engine::crypto {
namespace {

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using ContextPtr = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Must pass before Run(): OpenSSL takes the key and vector as bare pointers and reads 32 and 16
// bytes, whatever the views' real lengths.
bool ValidKeyAndIv(std::string_view key, std::string_view iv) {
  return key.size() == Aes256Cbc::kKeySize && iv.size() == Aes256Cbc::kIvSize;
}

std::optional<std::string> Run(bool encrypt, std::string_view input, std::string_view key,
                               std::string_view iv) {
  ContextPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, Bytes(key), Bytes(iv),
                        encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  // The spare block makes room for padding: 16 bytes of input encrypt to 32, and 5 bytes to 16.
  std::string out(input.size() + Aes256Cbc::kBlockSize, '\0');
  auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), outBytes, &written, Bytes(input),
                       static_cast<int>(input.size())) != 1) {
    return std::nullopt;
  }
  int tail = 0;
  // Encryption writes the padded last block here; decryption checks and strips the padding, so a
  // wrong key usually shows up at this call.
  if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &tail) != 1) return std::nullopt;
  out.resize(static_cast<size_t>(written + tail));
  return out;
}

}  // namespace

std::optional<std::string> Aes256Cbc::Encrypt(std::string_view plain, std::string_view key,
                                              std::string_view iv) {
  if (!ValidKeyAndIv(key, iv)) return std::nullopt;
  return Run(true, plain, key, iv);
}

std::optional<std::string> Aes256Cbc::Decrypt(std::string_view cipher, std::string_view key,
                                              std::string_view iv) {
  if (!ValidKeyAndIv(key, iv)) return std::nullopt;
  if (cipher.empty() || cipher.size() % kBlockSize != 0) return std::nullopt;
  return Run(false, cipher, key, iv);
}

}  // namespace engine::crypto
