// A client against the real partyrun-backend program, on SQLite and on PostgreSQL, speaking to
// the account endpoints as the game does, with a throwaway SMTP server taking the reset mail.
#include <gtest/gtest.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/backend/support/BackendProcess.h"
#include "tests/backend/support/SmtpSink.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using nlohmann::json;
using testing::BackendProcess;
using testing::DatabaseKind;
using testing::SmtpSink;
using testing::TestDatabase;

// For posts that pass a ready-made body, where "@" must already be written as %40. Posts that pass
// httplib::Params are encoded by the library.
constexpr const char* kForm = "application/x-www-form-urlencoded";
// Written into the settings of each backend started here. It is larger than the five failures that
// lock one account, so a test can reach the account lock first and the address limit afterwards.
constexpr int kAddressFailures = 8;

// The value of one cookie among a reply's Set-Cookie headers ("" when it sets none).
std::string SetCookie(const httplib::Result& result, const std::string& name) {
  // A reply may carry several Set-Cookie headers, and a lookup without an index would return just
  // the first.
  for (size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i) {
    std::string cookie = result->get_header_value("Set-Cookie", i);
    // The "=" is part of the comparison, so a cookie whose name merely begins with `name` does not
    // match.
    if (cookie.rfind(name + "=", 0) == 0) {
      // For "ci_session=abc; Path=/" the name has 10 characters and the ";" is at 14, so 14 - 10 -
      // 1 = 3 characters are taken: "abc". Without a ";" the count stays huge and substr takes the
      // rest of the header.
      return cookie.substr(name.size() + 1, cookie.find(';') - name.size() - 1);
    }
  }
  return "";
}

// Runs partyrun-backend with these arguments to its end; its exit status.
int RunBackend(std::vector<std::string> args) {
  // The program's path becomes argv[0]. posix_spawn uses it as a path and does not search PATH.
  args.insert(args.begin(), PARTYRUN_BACKEND_EXE);
  std::vector<char*> argv;
  // The pointers refer to the strings inside `args`, so `args` must not change from here until the
  // spawn. The null added afterwards marks the end of the list.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // Blocks until the child ends, which also collects its exit status. A child ended by a signal
  // has no exit status and gives -1, the same as a failed start; real statuses run from 0 to 255.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Parses a reply from the account endpoints. They answer refusals with status 200 too, so the
// outcome is in "success" and not in the HTTP status. A missing or malformed reply records a
// failure and gives an empty object, so a caller's body["success"] reads as null instead of
// throwing. The checks are EXPECT and not ASSERT because ASSERT cannot be used in a function that
// returns a value.
json Body(const httplib::Result& result) {
  if (!result) {
    ADD_FAILURE() << "no reply";
    return json::object();
  }
  EXPECT_EQ(result->status, 200) << result->body;
  // The `false` turns off exceptions: bad JSON gives a discarded value, which is not an object and
  // so fails the next check.
  json body = json::parse(result->body, nullptr, false);
  EXPECT_TRUE(body.is_object() && body.contains("success")) << result->body;
  return body.is_object() ? body : json::object();
}

// The pair of cookies that one sign-in issues. Tests send them together through Header(), or one
// at a time to see what each is good for alone.
struct SignedInCookies {
  std::string session;
  std::string remember;
  std::string Header() const { return "remember_token=" + remember + "; ci_session=" + session; }
};

// Runs each test once per database kind, with its own database, mail sink and backend process, so
// accounts and failure counts do not carry over from one test to the next. Tests talk to the
// process over HTTP and look into the database directly where a reply cannot show what was stored.
class AccountProgramTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    // Skipping in SetUp keeps the test body from running, so the pointers that are still null are
    // not used.
    if (!db_) GTEST_SKIP() << reason;
    // The sink has to exist before the backend starts, because its URL goes into the settings
    // file.
    sink_ = std::make_unique<SmtpSink>();
    program_ = Start(sink_->Url());
    // Port 0 means that the program did not come up; its output then serves as the failure
    // message.
    ASSERT_NE(program_->Port(), 0) << program_->Output();
    client_ = std::make_unique<httplib::Client>(program_->BaseUrl());
    client_->set_read_timeout(10, 0);
  }

  // Writes a settings file and starts a backend on it. The database location is the same on each
  // call, so a restarted backend finds the data of the one before. The counter gives each start
  // its own file: settings-1.json, then settings-2.json.
  std::unique_ptr<BackendProcess> Start(const std::string& smtpUrl) {
    std::string file = db_->Folder() + "/settings-" + std::to_string(++started_) + ".json";
    // The stream is a temporary that closes with this statement, so the file is complete before
    // the process reads it. The starting balances come back in the registration test: crown 2 and
    // golds 300 in the stats, and 150 as gameCoins in the profile.
    std::ofstream(file)
        << json{{"backend", {{"seedSeparator", "::"}}},
                {"server",
                 {{"maps", {"Hills"}},
                  {"threads", 4},
                  {"accounts",
                   {{"startingBalances", {{"crown", 2}, {"zumCoin", 150}, {"goldCoin", 300}}},
                    {"addressFailures", kAddressFailures}}},
                  {"mail", {{"smtpUrl", smtpUrl}, {"from", "Partyrun <no-reply@partyrun.test>"}}}}}}
               .dump();
    return std::make_unique<BackendProcess>(PARTYRUN_BACKEND_EXE, db_->Location(), file);
  }

  // The default password and confirmation match and are longer than the 8-character minimum, so a
  // test that is not about passwords needs just a name and an address.
  json Register(const std::string& name, const std::string& email,
                const std::string& password = "correct horse",
                const std::string& confirm = "correct horse") {
    httplib::Params form{
        {"username", name}, {"email", email}, {"password", password}, {"pass_confirm", confirm}};
    return Body(client_->Post("/api/user/attemptregister", form));
  }

  // Returns the raw result and not the parsed body, because callers also look at the Set-Cookie
  // headers.
  httplib::Result Login(const std::string& name, const std::string& password) {
    httplib::Params form{{"login", name}, {"password", password}};
    return client_->Post("/api/user/attemptlogin", form);
  }

  // Signs in and keeps both cookies. Repeated calls for one account stand for separate devices:
  // each gives its own pair, and ending one pair leaves the other valid.
  SignedInCookies SignIn(const std::string& name, const std::string& password) {
    auto result = Login(name, password);
    json body = Body(result);
    EXPECT_TRUE(body.value("success", false)) << body.dump();
    return {SetCookie(result, "ci_session"), SetCookie(result, "remember_token")};
  }

  // httplib's client stores no cookies between requests, so a signed-in request has to pass them
  // here. A plain client_->Get() is therefore a signed-out request.
  httplib::Result GetWith(const std::string& path, const std::string& cookie) {
    return client_->Get(path.c_str(), {{"Cookie", cookie}});
  }

  // Members are destroyed in reverse order: the client first, then the program, then the sink and
  // the database that the program uses. Keep this order when adding members.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<SmtpSink> sink_;
  std::unique_ptr<BackendProcess> program_;
  std::unique_ptr<httplib::Client> client_;
  int started_ = 0;
};

TEST_P(AccountProgramTest, RegistersAndReadsTheStatsAndProfileOfANewAccount) {
  json created = Register("Runner", "Runner@Example.org");
  EXPECT_EQ(created, json::parse(R"({"success":true,"message":{"username":"Account created"}})"));

  // The name was registered as "Runner" and is given here in lower case: sign-in ignores case,
  // while the profile returns the spelling used at registration.
  auto login = Login("runner", "correct horse");
  json body = Body(login);
  ASSERT_TRUE(body.value("success", false)) << body.dump();
  EXPECT_EQ(body["profile"]["username"], "Runner");
  EXPECT_EQ(body["profile"]["email"], "Runner@Example.org");
  EXPECT_TRUE(body["profile"]["user_id"].is_number_integer());
  EXPECT_EQ(body["input_username"], false);
  // The remember cookie comes first, so the game's capture of the header keeps the session one.
  ASSERT_EQ(login->get_header_value_count("Set-Cookie"), 2u);
  EXPECT_EQ(login->get_header_value("Set-Cookie", 0).rfind("remember_token=", 0), 0u);
  EXPECT_EQ(login->get_header_value("Set-Cookie", 1).rfind("ci_session=", 0), 0u);
  std::string cookie = "ci_session=" + SetCookie(login, "ci_session");

  json stats = Body(GetWith("/api/user/stats", cookie));
  EXPECT_EQ(stats["success"], true);
  EXPECT_EQ(stats["username"], "Runner");
  EXPECT_EQ(stats["crown"], 2);
  EXPECT_EQ(stats["golds"], 300);

  json profile = Body(GetWith("/api/user/getprofile", cookie));
  EXPECT_EQ(profile["success"], true);
  // These values are strings, even the coin balance, whereas the stats reply above sends its
  // balances as numbers.
  EXPECT_EQ(profile["data"],
            json::parse(R"({"activeSkin":"6","activeAccessory":"-1","activeEmote":"1,3,5,0",
                            "activeAnimation":"0","activeEffect":"0","gameCoins":"150"})"));
  std::vector<std::string> items = profile["items"];
  // The order of the items is not part of what is checked, so they are sorted first. The expected
  // list covers what the profile shows as active: skin 6, emotes 1, 3, 5 and 0, animation 0 and
  // effect 0. The accessory "-1" has no item.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"Animation_0", "Effect_0", "Emote_0", "Emote_1",
                                             "Emote_3", "Emote_5", "Skin_6"}));
  std::string code = profile["referral_code"].get<std::string>();
  EXPECT_EQ(code.size(), 8u) << code;
  // Finding no character outside this set means that the code holds only capitals and the digits 2
  // to 9.
  EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"), std::string::npos)
      << code;

  for (const char* path : {"/api/user/stats", "/api/user/getprofile"}) {
    json refused = Body(client_->Get(path));
    EXPECT_EQ(refused["success"], false) << path;
    EXPECT_EQ(refused["message"], "Not signed in") << path;
  }
}

TEST_P(AccountProgramTest, RefusesTakenNamesAndAddressesInAnyCaseAndBadFields) {
  ASSERT_EQ(Register("Runner", "runner@example.org")["success"], true);
  struct Case {
    std::string name, email, password, confirm, complaint;
  };
  // Each case breaks a single rule and keeps the other fields valid, so exactly one complaint can
  // be expected. "ab", for example, has 2 characters where 3 are needed, but comes with an unused
  // address and a matching password.
  const Case cases[] = {
      {"rUNNER", "other@example.org", "correct horse", "correct horse",
       "The user name is already taken"},
      {"Other", "RUNNER@EXAMPLE.ORG", "correct horse", "correct horse",
       "The e-mail address is already in use"},
      {"Other", "other@example.org", "short", "short",
       "The password must be at least 8 characters long"},
      {"Other", "other@example.org", "correct horse", "correct hors", "The passwords do not match"},
      {"Other", "not-an-address", "correct horse", "correct horse",
       "The e-mail address is not valid"},
      {"<b>Big</b>", "other@example.org", "correct horse", "correct horse",
       "The user name may hold only letters, digits, \"_\", \"-\" and \".\""},
      {"ab", "other@example.org", "correct horse", "correct horse",
       "The user name must be 3 to 20 characters long"},
  };
  for (const Case& c : cases) {
    json body = Register(c.name, c.email, c.password, c.confirm);
    EXPECT_EQ(body["success"], false) << c.name << " " << c.email;
    // The complaint is found under "username" even when the address or the password is at fault.
    EXPECT_EQ(body["message"]["username"], c.complaint) << c.name << " " << c.email;
  }
  // The one row is Runner's, so none of the refused attempts stored an account. The registration
  // that follows shows that they did not reserve the name or the address either.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM users"), "1");
  EXPECT_EQ(Register("Other", "other@example.org")["success"], true);
}

TEST_P(AccountProgramTest, ChecksLoginWithEachCookieAndRotatesTheRememberToken) {
  ASSERT_EQ(Register("Keeper", "keeper@example.org")["success"], true);
  SignedInCookies cookies = SignIn("Keeper", "correct horse");

  // The session cookie alone is enough, and this request does not end the session: the next one
  // uses it again.
  json bySession = Body(GetWith("/api/user/checklogin", "ci_session=" + cookies.session));
  EXPECT_EQ(bySession["success"], true) << bySession.dump();
  EXPECT_EQ(bySession["profile"]["username"], "Keeper");
  auto both = GetWith("/api/user/checklogin", cookies.Header());
  EXPECT_EQ(Body(both)["success"], true);
  EXPECT_EQ(both->get_header_value_count("Set-Cookie"), 0u) << "a live session is not rotated";

  // With no session cookie, the service has to fall back on the remember token. That spends the
  // token and issues a new pair.
  auto byRemember = GetWith("/api/user/checklogin", "remember_token=" + cookies.remember);
  EXPECT_EQ(Body(byRemember)["success"], true);
  SignedInCookies rotated{SetCookie(byRemember, "ci_session"),
                          SetCookie(byRemember, "remember_token")};
  // SetCookie() gives "" when the cookie is missing, and "" would also differ from the old token.
  // The length check makes sure that a new token really came.
  ASSERT_EQ(rotated.remember.size(), 64u);
  EXPECT_NE(rotated.remember, cookies.remember);
  // The used token and the session issued with it have ended; the new pair works.
  json reused = Body(GetWith("/api/user/checklogin", "remember_token=" + cookies.remember));
  EXPECT_EQ(reused["success"], false);
  EXPECT_EQ(reused["message"], "Not signed in");
  EXPECT_EQ(Body(GetWith("/api/user/stats", "ci_session=" + cookies.session))["success"], false);
  EXPECT_EQ(Body(GetWith("/api/user/stats", "ci_session=" + rotated.session))["success"], true);
  EXPECT_EQ(Body(GetWith("/api/user/checklogin", "remember_token=" + rotated.remember))["success"],
            true);

  for (const char* header : {"", "ci_session=nonsense", "remember_token=" /* empty */}) {
    json body = Body(GetWith("/api/user/checklogin", header));
    EXPECT_EQ(body["success"], false) << header;
  }
}

TEST_P(AccountProgramTest, LocksAnAccountAfterFiveFailuresAndLimitsTheAddress) {
  ASSERT_EQ(Register("Target", "target@example.org")["success"], true);
  ASSERT_EQ(Register("Bystander", "bystander@example.org")["success"], true);
  // These five failures do double duty: they lock Target and count as 5 of the 8 that the address
  // is allowed.
  for (int i = 0; i < 5; ++i) {
    json body = Body(Login("Target", "wrong password " + std::to_string(i)));
    EXPECT_EQ(body["success"], false);
    EXPECT_EQ(body["message"], "Wrong user name or password");
  }
  // Even the right password is refused now, without a cookie.
  auto locked = Login("Target", "correct horse");
  json body = Body(locked);
  EXPECT_EQ(body["success"], false);
  EXPECT_EQ(body["message"], "Too many failed sign-ins: this account is locked for 15 minutes");
  EXPECT_EQ(locked->get_header_value_count("Set-Cookie"), 0u);
  // Another account from the same address still signs in.
  EXPECT_EQ(Body(Login("Bystander", "correct horse"))["success"], true);

  // The address has 5 failures; unknown names count against it too.
  for (int i = 5; i < kAddressFailures; ++i) {
    EXPECT_EQ(Body(Login("nobody" + std::to_string(i), "whatever1"))["success"], false);
  }
  // Bystander's account is not locked and the password is right, so the address limit is the only
  // reason left for a refusal.
  json limited = Body(Login("Bystander", "correct horse"));
  EXPECT_EQ(limited["success"], false);
  EXPECT_EQ(limited["message"],
            "Too many failed sign-ins from this address: try again in 15 minutes");
}

TEST_P(AccountProgramTest, LogoutRevokesTheSessionPair) {
  ASSERT_EQ(Register("Leaver", "leaver@example.org")["success"], true);
  SignedInCookies cookies = SignIn("Leaver", "correct horse");
  SignedInCookies other = SignIn("Leaver", "correct horse");  // a second device

  auto logout = GetWith("/api/user/logout", "ci_session=" + cookies.session);
  EXPECT_EQ(Body(logout)["success"], true);
  // SetCookie() also returns "" when there is no such cookie. The Max-Age=0 check below shows that
  // a header was sent, one that tells the client to drop its cookie.
  EXPECT_EQ(SetCookie(logout, "ci_session"), "");
  EXPECT_NE(logout->get_header_value("Set-Cookie", 0).find("Max-Age=0"), std::string::npos);
  // Both tokens of the pair have ended, though the request carried only one.
  for (const std::string& cookie :
       {"ci_session=" + cookies.session, "remember_token=" + cookies.remember}) {
    EXPECT_EQ(Body(GetWith("/api/user/checklogin", cookie))["success"], false) << cookie;
    EXPECT_EQ(Body(GetWith("/api/user/getprofile", cookie))["success"], false) << cookie;
  }
  // The second device's pair was issued by a separate sign-in and survives the logout.
  EXPECT_EQ(Body(GetWith("/api/user/checklogin", other.Header()))["success"], true);
  // The session has already ended, so logging out with it again is refused like a request that is
  // not signed in.
  EXPECT_EQ(Body(GetWith("/api/user/logout", "ci_session=" + cookies.session))["success"], false);
}

TEST_P(AccountProgramTest, ResetMailLinkSetsANewPasswordOnce) {
  ASSERT_EQ(Register("Forgetful", "forgetful@example.org")["success"], true);
  SignedInCookies before = SignIn("Forgetful", "correct horse");

  // The address is given in different capitals than at registration. The recipient check below
  // expects the mail to go to the registered spelling.
  json asked =
      Body(client_->Post("/api/user/attemptforgot", "email=FORGETFUL%40example.org", kForm));
  ASSERT_EQ(asked["success"], true) << asked.dump() << program_->Output();
  auto mail = sink_->Take();
  ASSERT_TRUE(mail) << program_->Output();
  // The sink reports envelope addresses as they stand in the SMTP commands, with their angle
  // brackets.
  EXPECT_EQ(mail->recipients, std::vector<std::string>{"<forgetful@example.org>"});
  EXPECT_EQ(mail->from, "<no-reply@partyrun.test>");
  EXPECT_NE(mail->data.find("Subject: Partyrun: set a new password"), std::string::npos);
  // http://127.0.0.1:PORT/account/reset?token=<64 hex digits>
  const std::string host = "http://127.0.0.1:";
  size_t at = mail->data.find(host);
  ASSERT_NE(at, std::string::npos) << mail->data;
  // The port is not known beforehand, so its digits are skipped. `host` has 17 characters: if it
  // starts at 100 and the port is 8080, the digits fill 117 to 120 and pathAt is 121.
  size_t pathAt = mail->data.find_first_not_of("0123456789", at + host.size());
  ASSERT_NE(pathAt, std::string::npos) << mail->data;
  // If pathAt were equal to the end of `host`, the link would have no port digits at all.
  ASSERT_GT(pathAt, at + host.size()) << mail->data;
  const std::string prefix = "/account/reset?token=";
  ASSERT_EQ(mail->data.compare(pathAt, prefix.size(), prefix), 0) << mail->data;
  // substr returns fewer characters when the text ends early, so the length check after it catches
  // a cut-off token.
  std::string token = mail->data.substr(pathAt + prefix.size(), 64);
  ASSERT_EQ(token.size(), 64u) << mail->data;
  ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << mail->data;
  std::string path = prefix + token;
  // The store keeps a hash, never the token.
  EXPECT_EQ(
      db_->QueryText("SELECT COUNT(*) FROM password_resets WHERE token_hash = '" + token + "'"),
      "0");

  auto page = client_->Get(path.c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // The page writes the token into its form, so submitting the new password sends the token back.
  EXPECT_NE(page->body.find("name=\"token\" value=\"" + token + "\""), std::string::npos);
  // The token is part of the page's address. With this policy a browser does not pass that address
  // on when it leaves the page.
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");

  // A mismatch must not use up the link: the next post succeeds with the same token.
  httplib::Params mismatch{
      {"token", token}, {"password", "new password 1"}, {"pass_confirm", "new password 2"}};
  auto refused = client_->Post("/account/reset", mismatch);
  EXPECT_NE(refused->body.find("The passwords do not match"), std::string::npos);

  httplib::Params change{
      {"token", token}, {"password", "new password 1"}, {"pass_confirm", "new password 1"}};
  auto changed = client_->Post("/account/reset", change);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->body.find("Your new password is set"), std::string::npos) << changed->body;
  // Every session of the account has ended; only the new password signs in.
  EXPECT_EQ(Body(GetWith("/api/user/checklogin", before.Header()))["success"], false);
  EXPECT_EQ(Body(Login("Forgetful", "correct horse"))["success"], false);
  EXPECT_EQ(Body(Login("Forgetful", "new password 1"))["success"], true);

  // The link works once.
  httplib::Params again{
      {"token", token}, {"password", "new password 3"}, {"pass_confirm", "new password 3"}};
  EXPECT_NE(client_->Post("/account/reset", again)->body.find("expired or was already used"),
            std::string::npos);
  EXPECT_NE(client_->Get(path.c_str())->body.find("expired or was already used"),
            std::string::npos);
  // The password from the first use still signs in, so the refused second post changed nothing.
  EXPECT_EQ(Body(Login("Forgetful", "new password 1"))["success"], true);

  json unknown =
      Body(client_->Post("/api/user/attemptforgot", "email=nobody%40example.org", kForm));
  EXPECT_EQ(unknown["success"], false);
  EXPECT_EQ(unknown["message"], "No account uses this e-mail address");
  // Still the one mail from the first request: asking for an unknown address sends nothing.
  EXPECT_EQ(sink_->Received(), 1u);
}

TEST_P(AccountProgramTest, WithoutAMailServerForgotSaysSo) {
  // Ends the first backend before the second one starts. A plain assignment would start the new
  // process while the old one was still running on the same database.
  program_.reset();
  program_ = Start("");
  ASSERT_NE(program_->Port(), 0) << program_->Output();
  // The new process may listen on another port, so the old client cannot be kept.
  client_ = std::make_unique<httplib::Client>(program_->BaseUrl());
  ASSERT_EQ(Register("Mailless", "mailless@example.org")["success"], true);
  json body = Body(client_->Post("/api/user/attemptforgot", "email=mailless%40example.org", kForm));
  EXPECT_EQ(body["success"], false);
  EXPECT_EQ(body["message"],
            "Password reset by e-mail is not available: this server has no mail server "
            "configured");
  // The request is refused before a reset is stored, so no token is left behind that nobody
  // received.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM password_resets"), "0");
}

TEST_P(AccountProgramTest, BannedAccountsAreRefusedWithBannedInTheMessage) {
  ASSERT_EQ(Register("Cheater", "cheater@example.org")["success"], true);
  SignedInCookies cookies = SignIn("Cheater", "correct horse");
  // The operator bans with the program itself, beside the running service.
  ASSERT_EQ(RunBackend({"--db", db_->Location(), "--ban", "CHEATER"}), 0);
  // Banning an unknown name has to fail visibly. The ban above gave the name in capitals, so the
  // program finds accounts in any case, as sign-in does.
  EXPECT_NE(RunBackend({"--db", db_->Location(), "--ban", "nobody"}), 0);
  auto login = Login("Cheater", "correct horse");
  json body = Body(login);
  EXPECT_EQ(body["success"], false);
  EXPECT_NE(body["message"].get<std::string>().find("banned"), std::string::npos);
  EXPECT_EQ(login->get_header_value_count("Set-Cookie"), 0u);
  // These cookies were issued before the ban. They are refused at once, and the message gives the
  // ban as the reason instead of "Not signed in".
  for (const char* path : {"/api/user/checklogin", "/api/user/stats", "/api/user/getprofile"}) {
    json refused = Body(GetWith(path, cookies.Header()));
    EXPECT_EQ(refused["success"], false) << path;
    EXPECT_NE(refused["message"].get<std::string>().find("banned"), std::string::npos) << path;
  }
  // A wrong password does not tell a guesser that the account is banned.
  EXPECT_EQ(Body(Login("Cheater", "wrong password"))["message"], "Wrong user name or password");

  ASSERT_EQ(RunBackend({"--db", db_->Location(), "--unban", "Cheater"}), 0);
  EXPECT_EQ(Body(Login("Cheater", "correct horse"))["success"], true);
  // The cookies from before the ban work again, so a ban blocks the sessions of an account without
  // ending them.
  EXPECT_EQ(Body(GetWith("/api/user/stats", cookies.Header()))["success"], true);
}

// googletest builds the test names from KindName(), so its results must be distinct and hold only
// characters that are valid in a test name.
INSTANTIATE_TEST_SUITE_P(Databases, AccountProgramTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
