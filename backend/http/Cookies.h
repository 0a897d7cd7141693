#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace backend {

// The value of one cookie in a request's Cookie header ("a=1; b=2"), blanks around pairs
// ignored; the first one wins when a name repeats.
std::optional<std::string> FindCookie(std::string_view header, std::string_view name);

struct CookieOptions {
  long maxAgeSeconds = 0;
  bool secure = false;
};

// A Set-Cookie value: Path=/, Max-Age, HttpOnly, SameSite=Lax, and Secure over HTTPS.
std::string SetCookieValue(std::string_view name, std::string_view value,
                           const CookieOptions& options);

}  // namespace backend
