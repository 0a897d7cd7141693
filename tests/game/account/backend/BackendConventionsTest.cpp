/*
 * Sends requests through the game's backend client to a scripted HTTP server on this machine and
 * checks what comes back, what gets logged and what the server heard. MakeApp builds an App whose
 * settings name the server's address and hangs a Requester on one of its objects; it has to come
 * before Run, which uses that Requester. Run starts one of its routines and ticks the App until
 * the routine marks itself finished. The test then compares the parsed body, the record read from
 * it, the captured log and the server's list of requests. The last test calls ReadField directly
 * and needs neither server nor App.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/BackendReply.h"
#include "tests/support/PeerHarness.h"
#include "tests/support/ScriptedBackend.h"

namespace game {
namespace {

using engine::HttpMethod;
using engine::Routine;
using nlohmann::json;

// A record with a nested one, read as the game reads the backend's replies (fields named after
// their keys).
struct GameStatusRecord {
  std::string version;
  std::string server_status;
  static GameStatusRecord FromJson(const json& object) {
    GameStatusRecord record;
    // ReadField leaves its target alone when the key is missing or the value has another type, so
    // the member's initial value serves as the default.
    ReadField(object, "version", record.version);
    ReadField(object, "server_status", record.server_status);
    return record;
  }
};

struct StatusReply {
  bool success = false;
  std::string message;
  GameStatusRecord settings;
  static StatusReply FromJson(const json& object) {
    StatusReply record;
    ReadField(object, "success", record.success);
    ReadField(object, "message", record.message);
    // The nested record goes through the same call. A reply without "settings", or with a string
    // in its place, leaves version empty.
    ReadField(object, "settings", record.settings);
    return record;
  }
};

// Sends one request from a routine, as the game's components do, and reads the reply.
class Requester : public engine::Component {
 public:
  bool finished = false;
  std::optional<json> body;
  StatusReply record;

  // The path is taken by value so that the routine's frame owns it while the routine is suspended;
  // a reference could outlive the caller's string.
  Routine GetDirect(std::string path) {
    engine::HttpResponse reply = co_await BackendClient::Of(app()).Get(path);
    body = HandleReply(app().log(), HttpMethod::Get, reply);
    // An empty body means HandleReply turned the reply down; the record then keeps the defaults
    // Run gave it.
    if (body) record = StatusReply::FromJson(*body);
    // Set last, because Run stops ticking on it and the test reads body and record right after.
    finished = true;
  }

  // The fields are used for Post only; any other method goes out as a Get without them.
  Routine Send(HttpMethod method, std::string path,
               std::vector<std::pair<std::string, std::string>> fields) {
    auto& client = BackendClient::Of(app());
    // The handle is named before it is awaited: g++ 12 destroys a temporary made in a ?: inside
    // co_await twice.
    engine::HttpHandle request =
        method == HttpMethod::Post ? client.PostForm(path, std::move(fields)) : client.Get(path);
    engine::HttpResponse reply = co_await request;
    // The method decides whether the log line says "Get" or "Post".
    body = HandleReply(app().log(), method, reply);
    if (body) record = StatusReply::FromJson(*body);
    finished = true;
  }
};

using Reply = testing_support::ScriptedBackend::Reply;

// The replies the conventions are read from: a sign-in that sets a cookie, an echo of the cookie
// under /api/, a 404 with a JSON body, a record without a message, an HTML page.
Reply With(int status, std::string body, std::string contentType = "application/json") {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  return reply;
}

// The order of the branches matters: the sign-in path is also a GET under /api/, so it must be
// matched before the cookie echo further down.
Reply Answer(const testing_support::ScriptedBackend::Request& request, int) {
  if (request.path == "/api/user/attemptlogin") {
    Reply reply = With(200, R"({"success":true,"message":"welcome"})");
    // Only the name=value part should come back in the next request; the attributes after the
    // first semicolon are instructions to the client.
    reply.headers.emplace_back("Set-Cookie", "ci_session=s1; Path=/; HttpOnly");
    return reply;
  }
  // The body claims success, so a client that parsed it despite the 404 would set record.success
  // and be caught.
  if (request.path == "/missing")
    return With(404, R"({"success":true,"message":"should not be read"})");
  if (request.path == "/nomessage") return With(200, R"({"success":true,"extra":{"deep":[1,2]}})");
  if (request.path == "/html") return With(200, "<html>maintenance</html>", "text/html");
  // rfind with position 0 is a prefix test. The GET condition leaves POSTs to the default reply at
  // the end.
  if (request.path.rfind("/api/", 0) == 0 && request.method == "GET") {
    // Sending the Cookie header back as the message lets a test read it through the normal reply
    // path.
    return With(200, json{{"success", true}, {"message", request.cookie}}.dump());
  }
  // A default Reply, which the form test sees logged with code 200.
  return {};
}

class BackendConventionsTest : public ::testing::Test {
 protected:
  // An App whose settings point the backend at `baseUrl` (empty: none).
  void MakeApp(const std::string& baseUrl, bool withDefaults = false) {
    auto options = testing_support::TestAppOptions(dir_);
    if (withDefaults) {
      // Merged before the base address is set, so the address given to MakeApp wins over any in
      // the defaults.
      options.settings.MergeFile(options.dataDir / "config" / "default-settings.json");
    }
    options.settings.Set(BackendConfig::kBaseUrlKey, baseUrl);
    app_ = std::make_unique<engine::App>(std::move(options));
    scope_ = std::make_unique<engine::AppScope>(*app_);
    capture_ = std::make_unique<engine::LogCapture>(app_->log());
    // The component belongs to the App's object; the fixture just borrows the pointer, which ends
    // with app_.
    requester_ = &app_->CreateObject("requester").AddComponent<Requester>();
  }

  // Runs frames until the routine has its reply; the cap only keeps a broken test from hanging.
  void Run(HttpMethod method, const std::string& path,
           std::vector<std::pair<std::string, std::string>> fields = {}, bool direct = false) {
    // Cleared before each request, so that a second Run in one test cannot pass on the results of
    // the first.
    requester_->finished = false;
    requester_->body.reset();
    requester_->record = {};
    // With direct set, method and fields are ignored, since GetDirect can only send a plain GET.
    requester_->StartRoutine(direct ? requester_->GetDirect(path)
                                    : requester_->Send(method, path, std::move(fields)));
    // The reply comes over a real socket, so each pass sleeps for real time. 5000 passes of at
    // least 1 ms give the server five seconds or more.
    for (int i = 0; i < 5000 && !requester_->finished; ++i) {
      app_->Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal failure here leaves Run alone; the calling test still goes on to its own checks.
    ASSERT_TRUE(requester_->finished);
  }

  void TearDown() override {
    // The capture and the scope were made from the App, so they go first, in the reverse of the
    // order MakeApp built them.
    capture_.reset();
    scope_.reset();
    app_.reset();
  }

  // Declared first and therefore destroyed last, so the server outlives the App that talks to it.
  // Each test has a fixture of its own and starts with an empty request list.
  testing_support::ScriptedBackend backend_{Answer};
  testing_support::TempDir dir_;
  std::unique_ptr<engine::App> app_;
  std::unique_ptr<engine::AppScope> scope_;
  std::unique_ptr<engine::LogCapture> capture_;
  Requester* requester_ = nullptr;
};

TEST_F(BackendConventionsTest, CookieFromSignInGoesWithTheNextRequestToAnyPath) {
  MakeApp(backend_.BaseUrl());
  Run(HttpMethod::Get, "/api/user/attemptlogin");
  EXPECT_EQ(requester_->record.message, "welcome");
  Run(HttpMethod::Get, "/api/tournaments/list");
  // This message is the Cookie header as Answer received it, without the Path and HttpOnly
  // attributes.
  EXPECT_EQ(requester_->record.message, "ci_session=s1");
  auto heard = backend_.Requests();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].cookie, "");
  EXPECT_EQ(heard[1].cookie, "ci_session=s1");
}

TEST_F(BackendConventionsTest, NotFoundWithJsonBodyFailsAndIsNotParsed) {
  MakeApp(backend_.BaseUrl());
  Run(HttpMethod::Get, "/missing");
  EXPECT_FALSE(requester_->body);
  EXPECT_FALSE(requester_->record.success);
  // The comparison covers the whole log: an error status gives this one line and no "request
  // complete" line.
  EXPECT_EQ(capture_->Texts(), std::vector<std::string>{"Error: HTTP/1.1 404 Not Found"});
}

TEST_F(BackendConventionsTest, MissingMessageReadsAsEmptyAndUnknownKeysAreIgnored) {
  MakeApp(backend_.BaseUrl());
  Run(HttpMethod::Get, "/nomessage", {}, true);  // awaits the request without naming it
  ASSERT_TRUE(requester_->body);
  EXPECT_TRUE(requester_->record.success);
  EXPECT_EQ(requester_->record.message, "");
  EXPECT_EQ(requester_->record.settings.version, "");
  EXPECT_TRUE(
      capture_->Contains(engine::LogLevel::Info, "Get request complete! Response Code: 200"));
  // Contains looks for a fragment, so the text may stop before the unknown key.
  EXPECT_TRUE(capture_->Contains("Response Text: {\"success\":true"));
}

TEST_F(BackendConventionsTest, NonJsonBodyEndsHandlingAfterItsLogLines) {
  MakeApp(backend_.BaseUrl());
  Run(HttpMethod::Get, "/html");
  EXPECT_FALSE(requester_->body);
  // Both lines are logged before the body is parsed, so they appear although parsing fails. The
  // extra parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(capture_->Texts(),
            (std::vector<std::string>{"Get request complete! Response Code: 200",
                                      "Response Text: <html>maintenance</html>"}));
}

TEST_F(BackendConventionsTest, FormFieldsGoInOrderAndPostIsLoggedAsPost) {
  MakeApp(backend_.BaseUrl());
  Run(HttpMethod::Post, "/api/user/finishmap/2",
      {{"map_name", "Lake View"}, {"b", "2"}, {"a", "&="}});
  auto heard = backend_.Requests();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].method, "POST");
  EXPECT_EQ(heard[0].path, "/api/user/finishmap/2");
  // Form encoding turns the space into +, & into %26 and = into %3D. Field b before a shows that
  // the fields are not sorted.
  EXPECT_EQ(heard[0].body, "map_name=Lake+View&b=2&a=%26%3D");
  EXPECT_TRUE(capture_->Contains("Post request complete! Response Code: 200"));
}

TEST_F(BackendConventionsTest, TransportFailureLogsTheError) {
  // The port is noted while the server is up; after Stop the address is well formed but nobody
  // listens there.
  int port = backend_.Port();
  backend_.Stop();
  MakeApp("http://127.0.0.1:" + std::to_string(port));
  Run(HttpMethod::Get, "/gamesetting");
  EXPECT_FALSE(requester_->body);
  ASSERT_EQ(capture_->Lines().size(), 1u);
  EXPECT_EQ(capture_->Lines()[0].text.rfind("Error: ", 0), 0u);
  // "Error: " is 7 characters long, so a longer text means that a reason follows the prefix.
  EXPECT_GT(capture_->Lines()[0].text.size(), 7u);
}

// Which backend runs is the program's choice (apps/partyrun starts one when none is configured):
// the client itself only ever talks to the base address it was given.
TEST_F(BackendConventionsTest, WithoutABaseAddressEveryRequestFailsAsUnreachable) {
  MakeApp("", true);
  Run(HttpMethod::Get, "/gamesetting");
  EXPECT_FALSE(requester_->body);
  // Nothing can be reached on port 0, so the request takes the same failure path as a stopped
  // server and logs one line.
  EXPECT_EQ(BackendClient::Of(*app_).BaseUrl(), "http://127.0.0.1:0");
  ASSERT_EQ(capture_->Lines().size(), 1u);
  EXPECT_EQ(capture_->Lines()[0].text.rfind("Error: ", 0), 0u);
}

TEST(ReadField, WrongTypesAndMissingKeysLeaveDefaults) {
  // Each value has the wrong type for its field: text for a bool, a number for a string, text for
  // a nested record.
  json body = {{"success", "yes"}, {"message", 5}, {"settings", "none"}};
  StatusReply record = StatusReply::FromJson(body);
  EXPECT_FALSE(record.success);
  EXPECT_EQ(record.message, "");
  EXPECT_EQ(record.settings.version, "");
  int number = 7;
  // A fraction is not cut down to 1 for an int field; the 7 stays.
  ReadField(json{{"n", 1.5}}, "n", number);
  EXPECT_EQ(number, 7);
  ReadField(json{{"n", 3}}, "n", number);
  EXPECT_EQ(number, 3);
}

}  // namespace
}  // namespace game
