#pragma once

#include <string>
#include <string_view>

namespace backend {

// Argon2id through libsodium, with its interactive limits; the stored text carries the
// algorithm, salt and limits, so it can be checked after the limits change.
class PasswordHasher {
 public:
  PasswordHasher();  // throws std::runtime_error when libsodium cannot start
  std::string Hash(std::string_view password) const;
  bool Verify(std::string_view storedHash, std::string_view password) const;
};

}  // namespace backend
