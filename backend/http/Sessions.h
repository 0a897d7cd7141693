#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/store/Store.h"

namespace httplib {
struct Request;
}

namespace backend {

// Session tokens: 32 random bytes each, handed out in cookies, kept in the store only as a
// hash. The short one is named "ci_session", the long one "remember_token": the game's
// sign-in keeps whichever cookie contains those words.
class Sessions {
 public:
  static constexpr const char* kSessionCookie = "ci_session";
  static constexpr const char* kRememberCookie = "remember_token";

  struct Options {
    long sessionSeconds = 24 * 3600;
    long rememberSeconds = 30 * 24 * 3600;
  };

  struct Issued {
    std::string sessionToken;
    std::string rememberToken;
    // Set-Cookie values: the remember cookie first, then the session cookie.
    std::vector<std::string> setCookies;
  };

  Sessions(Store& store, Options options);

  Issued Issue(int64_t userId, int64_t now, bool secure);
  // The account of the request's session cookie, else of its remember cookie.
  std::optional<int64_t> Resolve(const httplib::Request& request, int64_t now) const;
  std::optional<UserRecord> ResolveUser(const httplib::Request& request, int64_t now) const;
  void Revoke(const httplib::Request& request);

  static std::string HashToken(std::string_view token);

 private:
  static std::string NewToken();

  Store& store_;
  Options options_;
};

}  // namespace backend
