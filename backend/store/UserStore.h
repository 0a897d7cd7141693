#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/store/BalanceStore.h"
#include "backend/store/Database.h"

namespace backend {

struct UserRecord {
  int64_t id = 0;
  std::string username;
  std::string email;
  std::string passwordHash;
  int64_t createdAt = 0;
  bool banned = false;
};

// One item an account owns: its kind (the game's ItemType number, 0 to 4) and its id.
struct OwnedItem {
  int64_t type = 0;
  int64_t id = 0;
  bool operator==(const OwnedItem&) const = default;
};

// What a new account starts with.
struct NewAccount {
  std::string username;
  std::string email;
  std::string passwordHash;
  std::string referralCode;
  std::vector<OwnedItem> items;
  AccountBalances opening;
};

struct CreateAccountResult {
  enum class Outcome { Created, NameTaken, EmailTaken };
  Outcome outcome = Outcome::Created;
  int64_t id = 0;  // when created
};

// Accounts: a user name and an e-mail address each unique without regard to ASCII case, a
// password hash, a ban flag. Times are Unix seconds.
class UserStore {
 public:
  // The opening balances of an account are recorded under this event key.
  static constexpr const char* kOpeningEvent = "account:opening";

  explicit UserStore(Database& database) : database_(database) {}

  // Empty when the user name or the e-mail address is taken.
  std::optional<int64_t> Create(std::string_view username, std::string_view email,
                                std::string_view passwordHash, int64_t now);
  // The account, its owned items and its opening balances in one transaction: all or nothing.
  // Names the field that is taken, also when two registrations race for it.
  CreateAccountResult CreateAccount(const NewAccount& account, int64_t now);
  std::optional<UserRecord> FindById(int64_t id);
  std::optional<UserRecord> FindByName(std::string_view username);
  std::optional<UserRecord> FindByEmail(std::string_view email);
  // False for an unknown account.
  bool SetBanned(int64_t id, bool banned);
  void SetPasswordHash(int64_t id, std::string_view passwordHash);
  std::vector<OwnedItem> Items(int64_t id);

  // A row of u.id, u.username, u.email, u.password_hash, u.created_at, u.banned, starting at
  // column `first`.
  static UserRecord Read(const Row& row, size_t first = 0);

 private:
  CreateAccountResult::Outcome WhichIsTaken(std::string_view nameKey, std::string_view emailKey);

  Database& database_;
};

// Lower-cased ASCII letters: the key under which user names and e-mail addresses are unique.
std::string UsernameKey(std::string_view username);

}  // namespace backend
