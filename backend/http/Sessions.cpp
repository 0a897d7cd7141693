/*
 * Issues, recognises, renews and ends sign-in sessions carried by two cookies. Issue makes both
 * tokens, stores their hashes as one family and returns the raw tokens with their cookies. On
 * later requests KeysOf hashes the cookies again, and the look-up, renewal and ending all work
 * from those hashes. The object holds no session state of its own; that lives in the store.
 */
#include "backend/http/Sessions.h"

#include <httplib.h>
#include <sodium.h>

#include <array>

#include "backend/http/Cookies.h"

namespace backend {
namespace {

std::string ToHex(const unsigned char* bytes, size_t size) {
  // sodium_bin2hex also writes a closing NUL, so 32 bytes need 65 characters; the last is then
  // dropped to leave 64.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

bool LooksLikeToken(std::string_view token) {
  // Matches exactly what NewToken makes: 64 lowercase hex digits. Anything else counts as no
  // cookie, so it is neither hashed nor looked up.
  if (token.size() != 64) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

Sessions::Sessions(Store& store, Options options) : store_(store), options_(options) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string Sessions::NewToken() {
  std::array<unsigned char, 32> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return ToHex(bytes.data(), bytes.size());
}

std::string Sessions::HashToken(std::string_view token) {
  std::array<unsigned char, 32> digest{};
  // No key and no salt: the same token must give the same hash each time, because the hash is what
  // the store is searched by.
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  return ToHex(digest.data(), digest.size());
}

Sessions::Issued Sessions::Issue(int64_t userId, int64_t now, bool secure) {
  Issued issued{NewToken(), NewToken(), {}};
  // Used twice below, as the remember session's own key and as the family name.
  std::string rememberHash = HashToken(issued.rememberToken);
  // The remember token's hash names the family: unique, and no secret once hashed.
  store_.Sessions().CreatePair(rememberHash, now + options_.rememberSeconds,
                               HashToken(issued.sessionToken), now + options_.sessionSeconds,
                               userId, now, rememberHash);
  issued.setCookies.push_back(
      SetCookieValue(kRememberCookie, issued.rememberToken, {options_.rememberSeconds, secure}));
  issued.setCookies.push_back(
      SetCookieValue(kSessionCookie, issued.sessionToken, {options_.sessionSeconds, secure}));
  return issued;
}

SessionKeys Sessions::KeysOf(const httplib::Request& request) {
  std::string header = request.get_header_value("Cookie");
  // A key stays empty unless its cookie passes the shape check; Rotate relies on this to see that
  // there is no remember token.
  SessionKeys keys;
  auto session = FindCookie(header, kSessionCookie);
  if (session && LooksLikeToken(*session)) keys.session = HashToken(*session);
  auto remember = FindCookie(header, kRememberCookie);
  if (remember && LooksLikeToken(*remember)) keys.remember = HashToken(*remember);
  return keys;
}

std::optional<int64_t> Sessions::Resolve(const httplib::Request& request, int64_t now) const {
  auto user = ResolveUser(request, now);
  if (!user) return std::nullopt;
  return user->id;
}

std::optional<UserRecord> Sessions::ResolveUser(const httplib::Request& request,
                                                int64_t now) const {
  auto signedIn = Lookup(request, now);
  // The ban is checked here and not in Lookup, so Resolve and ResolveUser treat a banned account
  // as signed out while Lookup still reports it.
  if (!signedIn || signedIn->user.banned) return std::nullopt;
  return signedIn->user;
}

std::optional<SignedIn> Sessions::Lookup(const httplib::Request& request, int64_t now) const {
  return store_.Sessions().FindSignedIn(KeysOf(request), now);
}

std::optional<Sessions::Issued> Sessions::Rotate(const httplib::Request& request, int64_t userId,
                                                 int64_t now, bool secure) {
  SessionKeys keys = KeysOf(request);
  if (keys.remember.empty()) return std::nullopt;
  // The claim comes first because it decides which request may renew and yields the family to end.
  // When it comes back empty, nothing is revoked or issued.
  auto family = store_.Sessions().ClaimRemember(keys.remember, now);
  if (!family) return std::nullopt;
  // Ends the old pair before the new one exists; Issue then starts a family under a new name,
  // which this call cannot touch.
  store_.Sessions().RevokeFamily(*family);
  return Issue(userId, now, secure);
}

int64_t Sessions::Revoke(const httplib::Request& request) {
  return store_.Sessions().RevokeFamilies(KeysOf(request));
}

std::vector<std::string> Sessions::ClearingCookies(bool secure) {
  // Max-Age=0 makes the browser drop a cookie. Building it with the same function as in Issue
  // keeps the name and path equal, which the browser needs to find the cookie it replaces.
  return {SetCookieValue(kRememberCookie, "", {0, secure}),
          SetCookieValue(kSessionCookie, "", {0, secure})};
}

}  // namespace backend
