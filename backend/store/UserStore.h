#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/store/Database.h"

namespace backend {

struct UserRecord {
  int64_t id = 0;
  std::string username;
  std::string email;
  std::string passwordHash;
  int64_t createdAt = 0;
};

// Accounts: a user name unique without regard to ASCII case, an e-mail address and a password
// hash. Times are Unix seconds.
class UserStore {
 public:
  explicit UserStore(Database& database) : database_(database) {}

  // Empty when the user name is taken.
  std::optional<int64_t> Create(std::string_view username, std::string_view email,
                                std::string_view passwordHash, int64_t now);
  std::optional<UserRecord> FindById(int64_t id);
  std::optional<UserRecord> FindByName(std::string_view username);

  // A row of id, username, email, password_hash, created_at.
  static UserRecord Read(const Row& row);

 private:
  Database& database_;
};

// Lower-cased ASCII letters: the key under which user names are unique.
std::string UsernameKey(std::string_view username);

}  // namespace backend
