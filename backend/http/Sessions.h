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

  // A new session pair of one family.
  Issued Issue(int64_t userId, int64_t now, bool secure);
  // The account of the request's session cookie, else of its remember cookie, in one look-up;
  // empty for a banned account.
  std::optional<int64_t> Resolve(const httplib::Request& request, int64_t now) const;
  std::optional<UserRecord> ResolveUser(const httplib::Request& request, int64_t now) const;
  // The same, banned accounts included, with the kind of token that named it.
  std::optional<SignedIn> Lookup(const httplib::Request& request, int64_t now) const;
  // Resuming through the remember cookie uses it up: the request's remember token and its
  // family end and a new pair is issued. Empty when the token is no longer live (another
  // request used it first).
  std::optional<Issued> Rotate(const httplib::Request& request, int64_t userId, int64_t now,
                               bool secure);
  // Ends the request's sessions and the other session of each one's pair; the number ended.
  int64_t Revoke(const httplib::Request& request);
  // Set-Cookie values that make the client drop both cookies.
  static std::vector<std::string> ClearingCookies(bool secure);
  // The hashes of the request's two tokens (empty for a cookie absent or not a token).
  static SessionKeys KeysOf(const httplib::Request& request);

  static std::string HashToken(std::string_view token);
  // 32 random bytes in hexadecimal.
  static std::string NewToken();

 private:
  Store& store_;
  Options options_;
};

}  // namespace backend
