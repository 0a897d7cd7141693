/*
 * Plays the account backend for tests and runs the game app against it. FakeAccounts hands each
 * request to Answer, which picks a JSON reply by path from the knobs, the registered passwords and
 * the open sessions, all under one mutex because a test may change them while the server is
 * running. Registration has to come before sign-in, and sign-in issues the cookies that the later
 * statistics and profile requests are checked against. AccountApp points the game at a base
 * address and ticks it until a condition holds, waiting in real time for replies between simulated
 * frames.
 */
#include "tests/game/account/AccountFixture.h"

#include <chrono>
#include <thread>

#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Store.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendConfig.h"
#include "tests/support/PeerHarness.h"

namespace account_testing {

namespace {

FakeAccounts::Reply Json(std::string body, int status = 200) {
  FakeAccounts::Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// One field of an encoded form (no field here needs percent-decoding beyond "+").
std::string FormValue(const std::string& body, const std::string& name) {
  size_t at = 0;
  // Equality is allowed because a trailing "&" leaves at on the end of the body, where substr
  // still gives an empty pair.
  while (at <= body.size()) {
    size_t end = body.find('&', at);
    std::string pair = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Matches at the start of the pair and includes "=", so a field whose name merely contains or
    // extends the wanted one is passed over.
    if (pair.rfind(name + "=", 0) == 0) {
      std::string value = pair.substr(name.size() + 1);
      for (char& c : value) {
        if (c == '+') c = ' ';
      }
      // "a%40b" becomes "a@b". Other escapes stay as sent, which still lets a password match, as
      // registration and sign-in both read it through here.
      size_t pct;
      while ((pct = value.find("%40")) != std::string::npos) value.replace(pct, 3, "@");
      return value;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // A missing field reads the same as one sent empty.
  return {};
}

}  // namespace

// The handler uses the mutex and the maps, so server_ is the last member declared: it is created
// after them and destroyed before them.
FakeAccounts::FakeAccounts()
    : server_(std::make_unique<testing_support::ScriptedBackend>(
          [this](const Request& request, int) { return Answer(request); })) {}

std::vector<FakeAccounts::Request> FakeAccounts::RequestsTo(const std::string& path) const {
  std::vector<Request> found;
  for (auto& request : Requests()) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

// Runs the change under the lock that Answer takes, so a reply sees all of it or none. The mutex
// is not recursive: the change must not call Set again.
void FakeAccounts::Set(const std::function<void(FakeAccounts&)>& change) {
  std::lock_guard lock(mutex_);
  change(*this);
}

// Either cookie of a sign-in is enough. Takes no lock itself; Answer already holds it.
bool FakeAccounts::SignedIn(const Request& request) const {
  for (const auto& [pair, user] : sessions_) {
    if (request.cookie.find(pair) != std::string::npos) return true;
  }
  return false;
}

FakeAccounts::Reply FakeAccounts::Answer(const Request& request) {
  std::lock_guard lock(mutex_);
  // An override returns before any handler runs, so a fixed reply to a sign-in, for example, opens
  // no session.
  if (auto found = fixed.find(request.path); found != fixed.end()) return found->second;
  const std::string& path = request.path;
  if (path == "/gamesetting") {
    // The knobs are pasted in unescaped, so their text has to be valid inside a JSON string.
    return Json(R"({"success":)" + std::string(statusSuccess ? "true" : "false") +
                R"(,"message":"","settings":{"version":")" + version + R"(","server_status":")" +
                serverStatus + R"(","maintenance_message":"Closed for maintenance"}})");
  }
  if (path == "/api/user/attemptregister") {
    std::string name = FormValue(request.body, "username");
    if (passwords_.count(name)) {
      return Json(R"({"success":false,"message":{"username":"The user name is taken"}})");
    }
    passwords_[name] = FormValue(request.body, "password");
    return Json(R"({"success":true,"message":{"username":""}})");
  }
  if (path == "/api/user/attemptlogin") {
    std::string name = FormValue(request.body, "login");
    auto found = passwords_.find(name);
    if (found == passwords_.end() || found->second != FormValue(request.body, "password")) {
      return Json(R"({"success":false,"message":"Wrong user name or password"})");
    }
    // The counter gives every sign-in its own pairs, first s1 and r1, then s2 and r2; earlier
    // sessions stay open.
    int n = nextSession_++;
    std::string session = "ci_session=s" + std::to_string(n);
    std::string remember = "remember_token=r" + std::to_string(n);
    sessions_[session] = name;
    sessions_[remember] = name;
    // A banned account still gets success, a session and its cookies; the ban shows in the message
    // alone.
    Reply reply = Json(
        R"({"success":true,"message":")" + std::string(banned ? "This account is banned" : "") +
        R"(","profile":{"email":"e@x.org","user_id":42,"username":")" + name + R"("}})");
    // Each cookie has its own header. The attributes are added here and not in the sessions_ keys,
    // because a client sends back just the pair.
    reply.headers.push_back({"Set-Cookie", remember + "; Path=/; HttpOnly"});
    reply.headers.push_back({"Set-Cookie", session + "; Path=/; HttpOnly"});
    return reply;
  }
  if (path == "/api/user/checklogin") {
    // Tested before the session, so a banned user with a valid cookie is told of the ban.
    if (banned) return Json(R"({"success":false,"message":"This account is banned"})");
    if (SignedIn(request)) return Json(R"({"success":true,"message":""})");
    return Json(R"({"success":false,"message":"Not signed in"})");
  }
  if (path == "/api/user/stats") {
    // Counted down before the cookie is looked at: with failStats at 2, two requests get status
    // 500 and the third is answered normally.
    if (failStats > 0) {
      --failStats;
      return Json(R"({"success":false,"message":"database fault"})", 500);
    }
    if (!statsSuccess || !SignedIn(request)) {
      return Json(R"({"success":false,"message":"Not signed in"})");
    }
    return Json(R"({"success":true,"message":"","username":"p","crown":3,"golds":120})");
  }
  if (path == "/api/user/getprofile") {
    if (!profileSuccess || !SignedIn(request)) {
      return Json(R"({"success":false,"message":"Not signed in"})");
    }
    // gameCoins and items are inserted as raw JSON. The default gameCoins carries its own quotes,
    // so a test can send a number by leaving them out.
    return Json(R"({"success":true,"message":"","referral_code":"REF42","data":{"activeSkin":"1",)"
                R"("activeAccessory":"-1","activeEmote":"1,3,5,0","activeAnimation":"0",)"
                R"("activeEffect":"0","gameCoins":)" +
                gameCoins + R"(},"items":)" + items + "}");
  }
  if (path == "/api/user/logout") {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      // Drops the pairs this request carries and leaves other sessions open. erase returns the
      // next iterator, so the loop steps forward only when nothing was removed.
      it = request.cookie.find(it->first) != std::string::npos ? sessions_.erase(it) : ++it;
    }
    return Json(R"({"success":true,"message":"Signed out"})");
  }
  if (path == "/api/user/attemptforgot") {
    return Json(R"({"success":false,"message":"No mail server is configured"})");
  }
  return Json(R"({"success":false,"message":"no such path"})", 404);
}

AccountApp::AccountApp(const std::string& baseUrl, const testing_support::TempDir& user) {
  auto options = testing_support::TestAppOptions(user, game::MakeGameRegistry());
  options.dataDir = testing_support::SourceDataDir();
  // Read from the dataDir set just above, so the two lines can't be swapped.
  options.settings.MergeFile(options.dataDir / "config" / "default-settings.json");
  // Set after the merge so that the test's address wins over one from the settings file.
  options.settings.Set(game::BackendConfig::kBaseUrlKey, baseUrl);
  app_ = std::make_unique<engine::App>(std::move(options));
  scope_ = std::make_unique<engine::AppScope>(*app_);
  game::BackendClient::Of(*app_);
  engine::InstallUi(*app_);
}

// Saves while the app still exists, then drops the scope before the app it refers to.
AccountApp::~AccountApp() {
  app_->store().Save();
  scope_.reset();
  app_.reset();
}

// Tests the condition before each frame and once more after the last, so no frame runs if it
// already holds, and maxFrames of 0 still checks it once.
bool AccountApp::Until(const std::function<bool()>& done, int maxFrames) {
  auto& http = game::BackendClient::Of(*app_).Http();
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    // Requests in flight are answered before simulated time moves on, so a reply takes no
    // game time and pauses measured in game time are the game's own.
    for (int wait = 0; wait < 2000 && http.InFlight() > 0; ++wait) {
      // 2000 rounds of 2 ms limit the real wait to about four seconds per frame; after that the
      // frame is ticked even if a reply is outstanding.
      http.Wait(std::chrono::milliseconds(2));
      http.Poll();
    }
    app_->Tick();
  }
  return done();
}

void AccountApp::Run(double seconds) {
  app_->RunSeconds(seconds);
}

std::string AccountApp::Scene() const {
  return app_->scenes().activeSceneName();
}

}  // namespace account_testing
