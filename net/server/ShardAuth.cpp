/*
 * Makes the nonce, computes the proof for it and checks that proof, all with libsodium. When the
 * library cannot be initialised, the two makers return an empty vector, which the check refuses.
 */
#include "net/server/ShardAuth.h"

#include <sodium.h>

#include <array>

namespace net {

namespace {

// Hashes the secret down to the fixed key size crypto_auth needs, so a secret may have any length.
std::array<uint8_t, crypto_auth_KEYBYTES> KeyOf(const std::string& secret) {
  std::array<uint8_t, crypto_auth_KEYBYTES> key{};
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const uint8_t*>(secret.data()),
                     secret.size(), nullptr, 0);
  return key;
}

}  // namespace

std::vector<uint8_t> NewShardNonce() {
  if (sodium_init() < 0) return {};
  std::vector<uint8_t> nonce(32);
  randombytes_buf(nonce.data(), nonce.size());
  return nonce;
}

std::vector<uint8_t> ShardProofFor(const std::string& secret, const std::vector<uint8_t>& nonce) {
  if (sodium_init() < 0) return {};
  auto key = KeyOf(secret);
  std::vector<uint8_t> mac(crypto_auth_BYTES);
  crypto_auth(mac.data(), nonce.data(), nonce.size(), key.data());
  return mac;
}

bool ShardProofValid(const std::string& secret, const std::vector<uint8_t>& nonce,
                     const std::vector<uint8_t>& mac) {
  // The size must be checked first: crypto_auth_verify takes no length for the mac and reads
  // crypto_auth_BYTES regardless.
  if (secret.empty() || nonce.empty() || mac.size() != crypto_auth_BYTES) return false;
  if (sodium_init() < 0) return false;
  auto key = KeyOf(secret);
  return crypto_auth_verify(mac.data(), nonce.data(), nonce.size(), key.data()) == 0;
}

}  // namespace net
