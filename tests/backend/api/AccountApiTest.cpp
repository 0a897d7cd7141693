// The account endpoints in-process, with the service's clock in the test's hands: what changes
// as time passes (lockouts, reset links), and the refusals that need a prepared store.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/backend/support/BackendFixture.h"
#include "tests/backend/support/SmtpSink.h"

namespace backend {
namespace {

using nlohmann::json;
using testing::BackendFixture;
using testing::DatabaseKind;
using testing::SmtpSink;

// A request that got no reply is recorded as a test failure and turned into an empty object, so
// callers can index the result without checking it first. A body that is not a JSON object becomes
// an empty object without a failure of its own; the key looked up in it reads as null, and the
// caller's comparison with the expected value then fails.
json Body(const httplib::Result& result) {
  if (!result) {
    ADD_FAILURE() << "no reply";
    return json::object();
  }
  // The last argument turns exceptions off: broken JSON gives a discarded value, for which
  // is_object() is false.
  json body = json::parse(result->body, nullptr, false);
  return body.is_object() ? body : json::object();
}

// Points the service at a local mail sink and gives it small limits, so that a few requests are
// enough to reach them. The helpers post forms as the game does, and the tests move now_ forward
// instead of waiting.
class AccountApiTest : public BackendFixture {
 protected:
  void SetUp() override {
    // Settings() dereferences sink_, so the sink has to exist before the base SetUp can ask for
    // the settings.
    sink_ = std::make_unique<SmtpSink>();
    BackendFixture::SetUp();
  }

  ServiceSettings Settings() const override {
    ServiceSettings settings = testing::TestSettings();
    settings.mail.smtpUrl = sink_->Url();
    // The two mail limits differ on purpose for the tests: with 2 per account and 3 per address,
    // the third request for one account meets the account limit and the fourth meets the address
    // limit.
    settings.accounts.resetMailsPerAccount = 2;
    settings.accounts.resetMailsPerAddress = 3;
    settings.accounts.registrationsPerAddress = 4;
    return settings;
  }

  // Registers with one fixed password, which the tests repeat when they sign in. The reply's
  // "message" is an object with one entry per form field when the registration is refused.
  json Register(const std::string& name, const std::string& email) {
    httplib::Params form{{"username", name},
                         {"email", email},
                         {"password", "correct horse"},
                         {"pass_confirm", "correct horse"}};
    return Body(Client().Post("/api/user/attemptregister", form));
  }

  json Login(const std::string& name, const std::string& password) {
    httplib::Params form{{"login", name}, {"password", password}};
    return Body(Client().Post("/api/user/attemptlogin", form));
  }

  json Forgot(const std::string& email) {
    httplib::Params form{{"email", email}};
    return Body(Client().Post("/api/user/attemptforgot", form));
  }

  // Cuts the 64 characters after the first "token=" (six characters, hence at + 6) and returns
  // them only if they are all lower-case hexadecimal. An empty string means that the mail has no
  // link or that its token is cut short, so callers must check for it before building a request.
  std::string TokenOf(const SmtpSink::Message& mail) {
    size_t at = mail.data.find("token=");
    if (at == std::string::npos) return "";
    std::string token = mail.data.substr(at + 6, 64);
    bool hex =
        token.size() == 64 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
    return hex ? token : "";
  }

  std::unique_ptr<SmtpSink> sink_;
};

TEST_P(AccountApiTest, ALockedAccountOpensAgainAfterTheWindow) {
  ASSERT_EQ(Register("Target", "target@example.org")["success"], true);
  // The five failures happen at one and the same clock value, so they also leave the window
  // together.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login("Target", "wrong one!")["success"], false);
  now_->fetch_add(14 * 60);
  // After 840 seconds even the right password is refused, and the reason given is the lock rather
  // than a wrong password.
  EXPECT_NE(Login("Target", "correct horse")["message"].get<std::string>().find("locked"),
            std::string::npos);
  // 840 + 61 = 901 seconds, one more than the window of 900. The refused attempt at 840 seconds
  // must not prolong the lock, or the next sign-in would fail.
  now_->fetch_add(61);  // the first failures are now more than 15 minutes old
  EXPECT_EQ(Login("Target", "correct horse")["success"], true);
  // A successful sign-in starts the count afresh.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Login("Target", "wrong one!")["success"], false);
  // Four failures stay below the five that locked the account above, so the right password is
  // still accepted.
  EXPECT_EQ(Login("Target", "correct horse")["success"], true);
  // This failure follows a success, so it gets the ordinary refusal and not the message about a
  // locked account.
  EXPECT_EQ(Login("Target", "wrong one!")["message"], "Wrong user name or password");
}

TEST_P(AccountApiTest, SignsInByAddressToo) {
  ASSERT_EQ(Register("Mailer", "Mailer@Example.org")["success"], true);
  // The address was registered with capitals and is given here in lower case: the lookup must
  // ignore case. The profile still shows the user name as it was registered.
  json body = Login("mailer@example.org", "correct horse");
  EXPECT_EQ(body["success"], true);
  EXPECT_EQ(body["profile"]["username"], "Mailer");
}

TEST_P(AccountApiTest, AResetLinkExpiresAfterHalfAnHour) {
  ASSERT_EQ(Register("Slow", "slow@example.org")["success"], true);
  ASSERT_EQ(Forgot("slow@example.org")["success"], true);
  auto mail = sink_->Take();
  ASSERT_TRUE(mail);
  std::string token = TokenOf(*mail);
  ASSERT_FALSE(token.empty()) << mail->data;
  // The end of the lifetime is exclusive: at exactly 30 * 60 = 1800 seconds the link is already
  // expired.
  now_->fetch_add(30 * 60);
  httplib::Params change{
      {"token", token}, {"password", "new password"}, {"pass_confirm", "new password"}};
  // The reset form answers with a page and not with JSON, so the test searches the raw body for
  // the wording.
  auto late = Client().Post("/account/reset", change);
  ASSERT_TRUE(late);
  EXPECT_NE(late->body.find("expired or was already used"), std::string::npos);
  // The old password still works, which shows that the late request changed nothing.
  EXPECT_EQ(Login("Slow", "correct horse")["success"], true);
}

TEST_P(AccountApiTest, OnlyTheNewestResetLinkWorks) {
  ASSERT_EQ(Register("Twice", "twice@example.org")["success"], true);
  ASSERT_EQ(Forgot("twice@example.org")["success"], true);
  ASSERT_EQ(Forgot("twice@example.org")["success"], true);
  // The order of the two calls matters: the older mail has to come out first, because the test
  // expects the second request to end the first link.
  auto first = sink_->Take();
  auto second = sink_->Take();
  ASSERT_TRUE(first && second);
  // A dead token is already refused when the page is opened, before a new password is typed.
  std::string page = Client().Get("/account/reset?token=" + TokenOf(*first))->body;
  EXPECT_NE(page.find("expired or was already used"), std::string::npos);
  page = Client().Get("/account/reset?token=" + TokenOf(*second))->body;
  EXPECT_NE(page.find("Set a new password"), std::string::npos);
  // No token, an empty one, an encoded script tag and a token that is not hexadecimal get the same
  // answer as an expired link. The tag must not come back in the page unescaped either.
  for (const char* bad : {"", "?token=", "?token=%3Cscript%3E", "?token=ZZZ"}) {
    std::string body = Client().Get(std::string("/account/reset") + bad)->body;
    EXPECT_NE(body.find("expired or was already used"), std::string::npos) << bad;
    EXPECT_EQ(body.find("<script>"), std::string::npos) << bad;
  }
}

TEST_P(AccountApiTest, ResetMailsAreLimitedPerAccountAndPerAddress) {
  ASSERT_EQ(Register("Spammed", "spammed@example.org")["success"], true);
  EXPECT_EQ(Forgot("spammed@example.org")["success"], true);
  EXPECT_EQ(Forgot("spammed@example.org")["success"], true);
  // Two mails have been sent, so the account limit of 2 refuses this request. It still counts as
  // the third request from this address.
  json third = Forgot("spammed@example.org");
  EXPECT_EQ(third["success"], false);
  EXPECT_EQ(third["message"],
            "Too many reset mails were sent for this account: try again in 15 minutes");
  // With three requests counted, the address limit of 3 is reached too, and its message takes
  // precedence over that of the account.
  json fourth = Forgot("spammed@example.org");
  EXPECT_EQ(fourth["message"],
            "Too many reset requests from this address: try again in 15 minutes");
  // The two refused requests sent no mail.
  EXPECT_EQ(sink_->Received(), 2u);
  // 901 seconds later the earlier requests have left the window of both limits.
  now_->fetch_add(15 * 60 + 1);
  EXPECT_EQ(Forgot("spammed@example.org")["success"], true);
}

TEST_P(AccountApiTest, RefusesMalformedRequestsWithTheirReason) {
  ASSERT_EQ(Register("Strict", "strict@example.org")["success"], true);
  auto client = Client();
  struct Case {
    std::string path, body, message;
  };
  // The bodies are written out by hand because httplib::Params would encode them, and a broken
  // escape such as a%ZZ would then never reach the form parser.
  const Case posts[] = {
      {"/api/user/attemptlogin", "login=Strict", "Missing login or password"},
      {"/api/user/attemptlogin", "login=Strict&password=correct+horse&extra=1",
       "Unknown field: extra"},
      {"/api/user/attemptforgot", "", "Missing email"},
      {"/api/user/attemptforgot", "email=no-at-sign", "Invalid e-mail address"},
      {"/api/user/attemptforgot", "email=a%ZZ", "malformed form encoding"},
  };
  for (const Case& c : posts) {
    json body = Body(client.Post(c.path, c.body, "application/x-www-form-urlencoded"));
    EXPECT_EQ(body["success"], false) << c.path << " " << c.body;
    EXPECT_EQ(body["message"], c.message) << c.path << " " << c.body;
  }
  json registration = Body(
      client.Post("/api/user/attemptregister", "username=x", "application/x-www-form-urlencoded"));
  // Registration reports its errors by field, and a problem with the form as a whole is filed
  // under "username", even when the missing field is another one.
  EXPECT_EQ(registration["message"]["username"], "Missing email");
  // These requests carry no session cookie, yet the answer names the unknown field: the query is
  // checked before the sign-in.
  for (const char* path : {"/api/user/checklogin?x=1", "/api/user/stats?x=1",
                           "/api/user/getprofile?x=1", "/api/user/logout?x=1"}) {
    EXPECT_EQ(Body(client.Get(path))["message"], "Unknown field: x") << path;
  }
}

TEST_P(AccountApiTest, AMailServerThatCannotBeReachedIsReportedAsAFailure) {
  ASSERT_EQ(Register("Unlucky", "unlucky@example.org")["success"], true);
  // The service was given this address when it started, so it still counts mail as configured and
  // fails only when it tries to deliver.
  sink_.reset();  // nothing listens on its port now
  json body = Forgot("unlucky@example.org");
  EXPECT_EQ(body["success"], false);
  EXPECT_EQ(body["message"], "The reset mail could not be sent: try again later");
}

TEST_P(AccountApiTest, PasswordsHashedUnderOtherLimitsAreRenewedAtSignIn) {
  PasswordHasher interactive;  // libsodium's interactive limits, not the service's
  // The account is written straight to the store, because registering through the service would
  // hash the password under the service's own limits.
  auto id = GetStore().Users().Create("Legacy", "legacy@example.org",
                                      interactive.Hash("correct horse"), now_->load());
  ASSERT_TRUE(id);
  // A hash cannot be converted to other limits without the plain password, so a successful sign-in
  // is the moment to replace it.
  EXPECT_EQ(Login("Legacy", "correct horse")["success"], true);
  std::string renewed = GetStore().Users().FindById(*id)->passwordHash;
  EXPECT_FALSE(PasswordHasher(PasswordHasher::Limits{}).NeedsRehash(renewed)) << renewed;
  // The second sign-in is checked against the renewed hash, so it shows that the replacement still
  // belongs to the same password.
  EXPECT_EQ(Login("Legacy", "correct horse")["success"], true);
}

TEST_P(AccountApiTest, RegistrationsAreLimitedPerAddress) {
  for (int i = 0; i < 4; ++i) {
    std::string name = "Many" + std::to_string(i);
    EXPECT_EQ(Register(name, name + "@example.org")["success"], true) << i;
    // The fourth account brings the address to its limit. Another try with a taken name could now
    // be answered by the limit instead, so the loop stops before it.
    if (i == 3) break;
    // A refused registration does not count.
    EXPECT_EQ(Register(name, "again@example.org")["message"]["username"],
              "The user name is already taken");
  }
  // Four accounts were created and three attempts refused. Only the four count, otherwise the
  // limit would have been met inside the loop.
  json refused = Register("Many4", "many4@example.org");
  EXPECT_EQ(refused["success"], false);
  EXPECT_EQ(refused["message"]["username"],
            "Too many accounts were created from this address: try again in 15 minutes");
  now_->fetch_add(15 * 60 + 1);
  EXPECT_EQ(Register("Many4", "many4@example.org")["success"], true);
}

TEST_P(AccountApiTest, NoPasswordOrTokenReachesTheLog) {
  ASSERT_EQ(Register("Secretive", "secretive@example.org")["success"], true);
  httplib::Params form{{"login", "Secretive"}, {"password", "correct horse"}};
  auto login = Client().Post("/api/user/attemptlogin", form);
  ASSERT_TRUE(login);
  // Index 1 picks the second Set-Cookie header of the reply. If it were missing, find() would give
  // npos, npos + 1 wraps to 0 and the result is empty, which the size check below catches.
  std::string session = login->get_header_value("Set-Cookie", 1);
  session = session.substr(session.find('=') + 1, 64);
  ASSERT_EQ(session.size(), 64u);
  ASSERT_EQ(Forgot("secretive@example.org")["success"], true);
  auto mail = sink_->Take();
  ASSERT_TRUE(mail);
  std::string token = TokenOf(*mail);
  ASSERT_FALSE(token.empty());
  // Opening the page does not use the link up: the same token changes the password in the next
  // request.
  Client().Get("/account/reset?token=" + token);
  httplib::Params change{
      {"token", token}, {"password", "new secret 99"}, {"pass_confirm", "new secret 99"}};
  Client().Post("/account/reset", change);
  EXPECT_EQ(Login("Secretive", "new secret 99")["success"], true);
  // Without this check the loop below would also pass on an empty log.
  ASSERT_FALSE(capture_->Lines().empty());
  for (const std::string& line : capture_->Texts()) {
    // The password is looked for as typed and as a form encodes it, with a plus for the space. The
    // hash of the reset token must stay out of the log as well.
    for (const std::string& secret :
         {std::string("correct horse"), std::string("correct+horse"), std::string("new secret"),
          session, token, Sessions::HashToken(token)}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  // The reset itself is logged, so the log says what happened without the values that made it
  // possible.
  EXPECT_TRUE(capture_->Contains("set a new password by reset link"));
}

// Runs each test of the suite once per database kind, with the kind's name as the suffix of the
// test name.
INSTANTIATE_TEST_SUITE_P(Databases, AccountApiTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
