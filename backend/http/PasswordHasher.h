#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace backend {

// Argon2id through libsodium. The stored text carries the algorithm, salt and limits, so a
// hash made under other limits still verifies, and NeedsRehash tells when to renew it.
class PasswordHasher {
 public:
  struct Limits {
    // 3 passes over 12 MiB: one of the settings OWASP lists for Argon2id (as strong as 2 passes
    // over 19 MiB), about 15 ms a hash on one core here, so one core signs in > 50 players/s.
    unsigned long long opsLimit = 3;
    size_t memLimitBytes = 12 * 1024 * 1024;
  };

  PasswordHasher();  // libsodium's interactive limits; throws when libsodium cannot start
  // Throws std::runtime_error when libsodium cannot start or the limits are out of its range.
  explicit PasswordHasher(Limits limits);
  std::string Hash(std::string_view password) const;
  bool Verify(std::string_view storedHash, std::string_view password) const;
  // True when the stored hash was made under other limits (or is not an Argon2id text).
  bool NeedsRehash(std::string_view storedHash) const;

 private:
  Limits limits_;
};

}  // namespace backend
