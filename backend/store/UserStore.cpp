/*
 * Keeps accounts in the users table, with their items and opening balances beside it. Each query
 * runs in a callback given to database_.Run, which supplies the connection. Names and addresses
 * are folded by UsernameKey before they are stored as keys or looked up, so both sides of a
 * comparison have the same form. CreateAccount checks for taken keys first, then writes everything
 * in one Transaction, and checks again if a unique constraint still fails.
 */
#include "backend/store/UserStore.h"

#include "backend/store/Transaction.h"

namespace backend {
namespace {

// The lookups filter on an id or a unique key, so the first row is the only one.
std::optional<UserRecord> First(const Rows& rows) {
  if (rows.empty()) return std::nullopt;
  return UserStore::Read(rows.front());
}

// Writes the event and the balance it explains with the same amount, so the two agree. It opens no
// transaction itself and relies on the caller's. An amount of zero or less writes neither row.
void InsertOpeningBalance(Connection& c, int64_t account, Currency currency, int64_t amount,
                          int64_t now) {
  if (amount <= 0) return;
  int64_t number = static_cast<int64_t>(currency);
  // The currency number makes the event key distinct for each currency: number 2 gives
  // "account:opening:2".
  c.Execute(
      "INSERT INTO balance_events (user_id, event_key, currency, delta, applied_at) "
      "VALUES ($1, $2, $3, $4, $5)",
      {account, std::string(UserStore::kOpeningEvent) + ":" + std::to_string(number), number,
       amount, now});
  c.Execute("INSERT INTO balances (user_id, currency, amount) VALUES ($1, $2, $3)",
            {account, number, amount});
}

}  // namespace

std::string UsernameKey(std::string_view username) {
  std::string key(username);
  for (char& c : key) {
    // Folds A to Z only, whatever the locale: "Bob" and "BOB" both become "bob", while the bytes
    // of non-ASCII letters stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// Reads six columns in a row from `first`, so a query that puts other columns ahead of the user's
// can pass their count.
UserRecord UserStore::Read(const Row& row, size_t first) {
  return {row.Int(first),      row.Text(first + 1), row.Text(first + 2),
          row.Text(first + 3), row.Int(first + 4),  row.Bool(first + 5)};
}

std::optional<int64_t> UserStore::Create(std::string_view username, std::string_view email,
                                         std::string_view passwordHash, int64_t now) {
  std::string key = UsernameKey(username);
  std::string emailKey = UsernameKey(email);
  return database_.Run([&](Connection& c) -> std::optional<int64_t> {
    try {
      auto rows = c.Query(
          "INSERT INTO users (username, username_key, email, email_key, password_hash, "
          "created_at) VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
          {username, key, email, emailKey, passwordHash, now});
      return rows.at(0).Int(0);
    } catch (const UniqueViolation&) {
      return std::nullopt;
    }
  });
}

// Up to two rows can match, one by name and one by address. Sorting the comparison in descending
// order puts the name match first, so when both are taken the answer is NameTaken. Created here
// means that neither is taken.
CreateAccountResult::Outcome UserStore::WhichIsTaken(std::string_view nameKey,
                                                     std::string_view emailKey) {
  using Outcome = CreateAccountResult::Outcome;
  return database_.Run([&](Connection& c) {
    auto rows = c.Query(
        "SELECT username_key = $1 FROM users WHERE username_key = $1 OR email_key = $2 "
        "ORDER BY 1 DESC",
        {nameKey, emailKey});
    if (rows.empty()) return Outcome::Created;
    return rows[0].Bool(0) ? Outcome::NameTaken : Outcome::EmailTaken;
  });
}

CreateAccountResult UserStore::CreateAccount(const NewAccount& account, int64_t now) {
  using Outcome = CreateAccountResult::Outcome;
  std::string nameKey = UsernameKey(account.username);
  std::string emailKey = UsernameKey(account.email);
  // An empty address is an error of the caller, not an outcome, and is refused before the database
  // is touched.
  if (emailKey.empty()) throw StoreError("a new account needs an e-mail address");
  // Answers the usual refusal with a read, without opening a write transaction.
  Outcome taken = WhichIsTaken(nameKey, emailKey);
  if (taken != Outcome::Created) return {taken, 0};
  try {
    return database_.Run([&](Connection& c) -> CreateAccountResult {
      Transaction transaction(c);
      int64_t id = c.Query(
                        "INSERT INTO users (username, username_key, email, email_key, "
                        "password_hash, created_at, referral_code) "
                        "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id",
                        {account.username, nameKey, account.email, emailKey, account.passwordHash,
                         now, account.referralCode})
                       .at(0)
                       .Int(0);
      for (const OwnedItem& item : account.items) {
        // An item listed twice is stored once instead of failing the whole registration.
        c.Execute(
            "INSERT INTO user_items (user_id, item_type, item_id, acquired_at) "
            "VALUES ($1, $2, $3, $4) ON CONFLICT (user_id, item_type, item_id) DO NOTHING",
            {id, item.type, item.id, now});
      }
      InsertOpeningBalance(c, id, Currency::Crown, account.opening.crown, now);
      InsertOpeningBalance(c, id, Currency::ZumCoin, account.opening.zumCoin, now);
      InsertOpeningBalance(c, id, Currency::GoldCoin, account.opening.goldCoin, now);
      // An exception before this point destroys the transaction uncommitted, and the user, items
      // and balances all go with it.
      transaction.Commit();
      return {Outcome::Created, id};
    });
  } catch (const UniqueViolation&) {
    // Another registration took the name or the address between the check and the insert.
    taken = WhichIsTaken(nameKey, emailKey);
    // The failed transaction is already rolled back, so this second look runs outside it. If
    // neither key is taken, something else broke a unique constraint, and passing the exception on
    // avoids reporting an account that was not created.
    if (taken == Outcome::Created) throw;
    return {taken, 0};
  }
}

std::optional<UserRecord> UserStore::FindById(int64_t id) {
  return database_.Run([&](Connection& c) {
    return First(c.Query(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at, u.banned FROM users u "
        "WHERE u.id = $1",
        {id}));
  });
}

std::optional<UserRecord> UserStore::FindByName(std::string_view username) {
  std::string key = UsernameKey(username);
  return database_.Run([&](Connection& c) {
    return First(c.Query(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at, u.banned FROM users u "
        "WHERE u.username_key = $1",
        {key}));
  });
}

std::optional<UserRecord> UserStore::FindByEmail(std::string_view email) {
  std::string key = UsernameKey(email);
  // An empty address never finds an account, even if one was stored without an address by Create.
  if (key.empty()) return std::nullopt;
  return database_.Run([&](Connection& c) {
    return First(c.Query(
        "SELECT u.id, u.username, u.email, u.password_hash, u.created_at, u.banned FROM users u "
        "WHERE u.email_key = $1",
        {key}));
  });
}

bool UserStore::SetBanned(int64_t id, bool banned) {
  return database_.Run([&](Connection& c) {
    // The id matches one row at most, so a count of 0 means there is no such account.
    return c.Execute("UPDATE users SET banned = $2 WHERE id = $1", {id, banned}) == 1;
  });
}

void UserStore::SetPasswordHash(int64_t id, std::string_view passwordHash) {
  database_.Run([&](Connection& c) {
    // An unknown id changes nothing and is not reported.
    c.Execute("UPDATE users SET password_hash = $2 WHERE id = $1", {id, passwordHash});
  });
}

std::vector<OwnedItem> UserStore::Items(int64_t id) {
  return database_.Run([&](Connection& c) {
    std::vector<OwnedItem> items;
    // The fixed order makes the lists of two calls comparable element by element.
    for (const Row& row : c.Query("SELECT item_type, item_id FROM user_items WHERE user_id = $1 "
                                  "ORDER BY item_type, item_id",
                                  {id})) {
      items.push_back({row.Int(0), row.Int(1)});
    }
    return items;
  });
}

}  // namespace backend
