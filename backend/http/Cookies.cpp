/*
 * Picks one cookie's value out of a request's Cookie header and builds Set-Cookie values for
 * replies. Both functions work on the text they are given and keep no state.
 */
#include "backend/http/Cookies.h"

namespace backend {
namespace {

std::string_view Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

std::optional<std::string> FindCookie(std::string_view header, std::string_view name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = Trim(header.substr(start, end - start));
    start = end + 1;
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    // Only the first '=' splits the pair, so "k=x=y" gives "x=y" for k. A piece without '=' is
    // skipped above.
    if (Trim(pair.substr(0, equals)) == name) return std::string(Trim(pair.substr(equals + 1)));
  }
  return std::nullopt;
}

std::string SetCookieValue(std::string_view name, std::string_view value,
                           const CookieOptions& options) {
  std::string cookie(name);
  cookie += '=';
  // Name and value go in unescaped: a ';' in either would end the value and begin an attribute.
  cookie += value;
  cookie += "; Path=/; Max-Age=" + std::to_string(options.maxAgeSeconds);
  cookie += "; HttpOnly; SameSite=Lax";
  if (options.secure) cookie += "; Secure";
  return cookie;
}

}  // namespace backend
