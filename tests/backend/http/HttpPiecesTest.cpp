/*
 * Tests the small parts that HTTP handling is built from, each without a running server: form
 * parsing, text checks, cookies, password hashing, session tokens, and the server's decisions
 * about secure transport. Most cases are plain input and output. The session test also needs a
 * real SQLite database, and it passes the time in as a number, so expiry is tested without
 * waiting.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "backend/http/Cookies.h"
#include "backend/http/Form.h"
#include "backend/http/HttpServer.h"
#include "backend/http/PasswordHasher.h"
#include "backend/http/Sessions.h"
#include "backend/http/Text.h"
#include "backend/store/OpenStore.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

// Fields are split before they are decoded, so the %26 in "x+y%26z" becomes an ampersand inside
// the value and does not start a new field. A name without "=" gets an empty value, and an empty
// body is a valid form with no fields.
TEST(Form, ParsesFieldsInOrder) {
  std::string error;
  auto form = Form::Parse("b=2&a=x+y%26z&empty=&flag&%C3%A9=%E2%82%AC", error);
  ASSERT_TRUE(form) << error;
  std::vector<std::pair<std::string, std::string>> expected = {
      {"b", "2"}, {"a", "x y&z"}, {"empty", ""}, {"flag", ""}, {"\xc3\xa9", "\xe2\x82\xac"}};
  EXPECT_EQ(form->Fields(), expected);
  EXPECT_EQ(*form->Find("a"), "x y&z");
  EXPECT_FALSE(form->Find("c"));
  EXPECT_EQ(*form->Unknown({"a", "b", "empty", "flag"}), "\xc3\xa9");
  EXPECT_TRUE(Form::Parse("", error)->Fields().empty());
}

// The cases are escapes cut short, a digit that is not hexadecimal, bytes that are not UTF-8 once
// decoded (in a value and in a name), a NUL, a repeated name and a line feed. Each must also leave
// an error text.
TEST(Form, RefusesMalformedText) {
  for (const char* body :
       {"a=%", "a=%4", "a=%G1", "a=%C3%28", "a=%ED%A0%80", "a=%00", "a=1&a=2", "%FF=1", "a=%0A"}) {
    std::string error;
    EXPECT_FALSE(Form::Parse(body, error)) << body;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Text, Utf8AndLogEscapes) {
  EXPECT_TRUE(IsValidUtf8("plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
  // In order: a lone continuation byte, two overlong forms of "/", a surrogate, a code point just
  // above U+10FFFF, a sequence cut short and a five-byte form.
  for (const char* bad : {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                          "\xc3", "\xf8\x88\x80\x80\x80"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  }
  // The backslash is escaped too, so text that merely looks like an escape cannot be mistaken for
  // one in the log.
  EXPECT_EQ(EscapeForLog("a\nb\\c\x7f"), "a\\x0ab\\x5cc\\x7f");
}

TEST(Cookies, FindsPairsAndBuildsHardenedCookies) {
  // Spaces around a pair are dropped, and the name must match as a whole: "xci_session" does not
  // answer for "ci_session".
  EXPECT_EQ(FindCookie(" ci_session=abc; remember_token=r ;x=1", "remember_token"), "r");
  EXPECT_EQ(FindCookie("ci_session=abc", "ci_session"), "abc");
  EXPECT_FALSE(FindCookie("xci_session=abc", "ci_session"));
  EXPECT_FALSE(FindCookie("", "ci_session"));
  EXPECT_EQ(SetCookieValue("ci_session", "t", {60, false}),
            "ci_session=t; Path=/; Max-Age=60; HttpOnly; SameSite=Lax");
  EXPECT_EQ(SetCookieValue("ci_session", "t", {60, true}),
            "ci_session=t; Path=/; Max-Age=60; HttpOnly; SameSite=Lax; Secure");
}

// Two hashes of one password differ, so a password can be checked only through Verify, not by
// comparing hashes. A stored text that is no hash at all gives false instead of an exception.
TEST(PasswordHasher, Argon2idVerifiesOnlyTheRightPassword) {
  PasswordHasher hasher;
  std::string hash = hasher.Hash("correct horse");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_NE(hasher.Hash("correct horse"), hash);  // salted
  EXPECT_TRUE(hasher.Verify(hash, "correct horse"));
  EXPECT_FALSE(hasher.Verify(hash, "correct horse "));
  EXPECT_FALSE(hasher.Verify("not a hash", "correct horse"));
}

TEST(Sessions, IssuesCookiesTheGameKeepsAndStoresOnlyHashes) {
  std::string reason;
  auto db = testing::TestDatabase::Create(testing::DatabaseKind::Sqlite, reason);
  auto store = OpenStore(db->Location());
  int64_t id = *store->Users().Create("cookie", "", "h", 1);
  // Issued at 10 with a lifetime of 100, the session is good at 50 and already refused at 110, the
  // exact moment of expiry. The remember token lasts longer and still works at 500.
  Sessions sessions(*store, {100, 1000});
  auto issued = sessions.Issue(id, 10, true);
  ASSERT_EQ(issued.setCookies.size(), 2u);
  EXPECT_NE(issued.setCookies[0].find("remember"), std::string::npos);
  EXPECT_NE(issued.setCookies[1].find("ci_session"), std::string::npos);
  for (const auto& cookie : issued.setCookies) {
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("Secure"), std::string::npos);
  }
  EXPECT_EQ(issued.sessionToken.size(), 64u);
  EXPECT_NE(issued.sessionToken, issued.rememberToken);
  // Looks for the raw token in the hash column; finding no row shows that the token is not stored
  // there as it was issued.
  EXPECT_EQ(db->QueryText("SELECT COUNT(*) FROM sessions WHERE token_hash = '" +
                          issued.sessionToken + "'"),
            "0");

  httplib::Request request;
  request.headers.emplace("Cookie", "ci_session=" + issued.sessionToken);
  EXPECT_EQ(sessions.Resolve(request, 50), id);
  EXPECT_FALSE(sessions.Resolve(request, 110));  // the short session has expired
  // Headers may repeat a name, so a second emplace would add another Cookie header beside the old
  // one instead of replacing it.
  request.headers.clear();
  request.headers.emplace(
      "Cookie", "ci_session=" + std::string(64, '0') + "; remember_token=" + issued.rememberToken);
  EXPECT_EQ(sessions.Resolve(request, 500), id);  // falls back to the remember cookie
  // The same request at the same time resolved just before, so the refusal that follows comes from
  // the revocation and not from expiry.
  sessions.Revoke(request);
  EXPECT_FALSE(sessions.Resolve(request, 500));
}

// The same forwarded header is ignored by default and believed once trustForwardedProto is set.
// Even then a request without the header does not count as secure.
TEST(HttpServer, SecureOnlyOverHttpsOrATrustedProxy) {
  engine::Log log(engine::Log::Options{"test", false, ""});
  ServiceLog serviceLog(log);
  httplib::Request viaProxy;
  viaProxy.headers.emplace("X-Forwarded-Proto", "https");
  httplib::Request plain;

  HttpServer direct({}, serviceLog);
  EXPECT_FALSE(direct.IsSecure(viaProxy));  // anyone can send the header
  HttpServer::Options options;
  options.trustForwardedProto = true;
  HttpServer proxied(options, serviceLog);
  EXPECT_TRUE(proxied.IsSecure(viaProxy));
  EXPECT_FALSE(proxied.IsSecure(plain));
}

// Both mistakes surface in the constructor: first a certificate with no key, then a complete pair
// of paths that lead to no files.
TEST(HttpServer, RefusesACertificateWithoutAKey) {
  engine::Log log(engine::Log::Options{"test", false, ""});
  ServiceLog serviceLog(log);
  HttpServer::Options options;
  options.certFile = "cert.pem";
  EXPECT_THROW(HttpServer(options, serviceLog), std::runtime_error);
  options.keyFile = "/nonexistent/key.pem";
  options.certFile = "/nonexistent/cert.pem";
  EXPECT_THROW(HttpServer(options, serviceLog), std::runtime_error);
}

}  // namespace
}  // namespace backend
