#include "backend/store/UserStore.h"

namespace backend {
namespace {

std::optional<UserRecord> First(const Rows& rows) {
  if (rows.empty()) return std::nullopt;
  return UserStore::Read(rows.front());
}

}  // namespace

std::string UsernameKey(std::string_view username) {
  std::string key(username);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

UserRecord UserStore::Read(const Row& row) {
  return {row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4)};
}

std::optional<int64_t> UserStore::Create(std::string_view username, std::string_view email,
                                         std::string_view passwordHash, int64_t now) {
  std::string key = UsernameKey(username);
  return database_.Run([&](Connection& c) -> std::optional<int64_t> {
    try {
      auto rows = c.Query(
          "INSERT INTO users (username, username_key, email, password_hash, created_at) "
          "VALUES ($1, $2, $3, $4, $5) RETURNING id",
          {username, key, email, passwordHash, now});
      return rows.at(0).Int(0);
    } catch (const UniqueViolation&) {
      return std::nullopt;
    }
  });
}

std::optional<UserRecord> UserStore::FindById(int64_t id) {
  return database_.Run([&](Connection& c) {
    return First(c.Query(
        "SELECT id, username, email, password_hash, created_at FROM users WHERE id = $1", {id}));
  });
}

std::optional<UserRecord> UserStore::FindByName(std::string_view username) {
  std::string key = UsernameKey(username);
  return database_.Run([&](Connection& c) {
    return First(c.Query(
        "SELECT id, username, email, password_hash, created_at FROM users WHERE username_key = $1",
        {key}));
  });
}

}  // namespace backend
