/*
 * Hashes and checks passwords with libsodium under limits fixed at construction. Hash writes those
 * limits into its text, Verify reads them back from there, and NeedsRehash compares them with the
 * current ones.
 */
#include "backend/http/PasswordHasher.h"

#include <sodium.h>

#include <stdexcept>

namespace backend {

// These limits differ from a default-made Limits, which holds 3 passes and 12 MiB.
PasswordHasher::PasswordHasher()
    : PasswordHasher(
          Limits{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE}) {}

PasswordHasher::PasswordHasher(Limits limits) : limits_(limits) {
  // A return of 1 means libsodium was already started, so only negative values are failures.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  if (limits_.opsLimit < crypto_pwhash_OPSLIMIT_MIN ||
      limits_.opsLimit > crypto_pwhash_OPSLIMIT_MAX ||
      limits_.memLimitBytes < crypto_pwhash_MEMLIMIT_MIN ||
      limits_.memLimitBytes > crypto_pwhash_MEMLIMIT_MAX) {
    throw std::runtime_error("password hashing limits are out of range");
  }
}

std::string PasswordHasher::Hash(std::string_view password) const {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), limits_.opsLimit,
                            limits_.memLimitBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  // The buffer is NUL-terminated, so the string ends at the hash's end and not at the buffer's.
  return out;
}

bool PasswordHasher::Verify(std::string_view storedHash, std::string_view password) const {
  std::string hash(storedHash);  // libsodium wants a NUL-terminated text
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::NeedsRehash(std::string_view storedHash) const {
  std::string hash(storedHash);
  // Gives 1 for other limits and -1 for text it cannot read; both count as needing a new hash.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), limits_.opsLimit, limits_.memLimitBytes) != 0;
}

}  // namespace backend
