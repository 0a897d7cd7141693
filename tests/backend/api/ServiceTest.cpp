/*
 * Sends HTTP requests to the embedded service for the status record, map reports and play time,
 * and then asks the store what was recorded. A request usually carries the cookie from SignIn()
 * and a form body, and play time adds a seed header tied to the user name and the clock. Body()
 * checks the shape of each reply it reads, and StoredRows() shows that refused requests left
 * nothing behind. The clock moves only when a test advances now_, so a seed made for the start
 * time stays fresh until then.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/backend/support/BackendFixture.h"

namespace backend {
namespace {

using nlohmann::json;
using testing::BackendFixture;
using testing::DatabaseKind;
using testing::Seed;

// Checks the shape that replies share, refusals and error statuses included: an object with a
// boolean "success" and a "message" in text. contains() is false for anything but an object, so a
// broken body is reported here without throwing.
json Body(const httplib::Result& result) {
  EXPECT_TRUE(result) << "no reply";
  if (!result) return json::object();
  json body = json::parse(result->body, nullptr, false);
  EXPECT_TRUE(body.is_object()) << result->body;
  EXPECT_TRUE(body.contains("success") && body["success"].is_boolean()) << result->body;
  EXPECT_TRUE(body.contains("message") && body["message"].is_string()) << result->body;
  return body;
}

httplib::Headers WithCookie(const std::string& cookie) {
  return {{"Cookie", cookie}};
}

constexpr const char* kForm = "application/x-www-form-urlencoded";

class ServiceTest : public BackendFixture {
 protected:
  // Adds up the rows of the three tables these endpoints write to, so a single zero proves that
  // none of them was touched.
  size_t StoredRows() {
    return std::stoul(db_->QueryText(
        "SELECT (SELECT COUNT(*) FROM map_plays) + (SELECT COUNT(*) FROM map_finishes) + "
        "(SELECT COUNT(*) FROM play_time)"));
  }
};

TEST_P(ServiceTest, GameSettingCarriesTheStatusRecord) {
  auto client = Client();
  auto result = client.Get("/gamesetting");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
  json body = Body(result);
  EXPECT_TRUE(body["success"].get<bool>());
  EXPECT_EQ(body["settings"]["version"], "1.2.3");
  EXPECT_EQ(body["settings"]["server_status"], "Running");
  EXPECT_EQ(body["settings"]["maintenance_message"], "Back soon");
}

TEST_P(ServiceTest, FinishMapRecordsAgainstTheSessionsAccount) {
  int64_t id = 0;
  std::string cookie = SignIn("Finisher", &id);
  auto client = Client();
  // The result is the last part of the path and the map name is in the form.
  json body =
      Body(client.Post("/api/user/finishmap/2", WithCookie(cookie), "map_name=Hills", kForm));
  EXPECT_TRUE(body["success"].get<bool>()) << body.dump();
  // Zero is the lowest result accepted. The plus sign in the form stands for a space.
  body =
      Body(client.Post("/api/user/finishmap/0", WithCookie(cookie), "map_name=Lake+View", kForm));
  EXPECT_TRUE(body["success"].get<bool>()) << body.dump();
  auto finishes = GetStore().MapReports().Finishes(id);
  ASSERT_EQ(finishes.size(), 2u);
  EXPECT_EQ(finishes[0].mapName, "Hills");
  EXPECT_EQ(finishes[0].result, 2);
  EXPECT_EQ(finishes[0].finishedAt, testing::kStartTime);
  EXPECT_EQ(finishes[1].mapName, "Lake View");
}

TEST_P(ServiceTest, PlayMapRecordsTheMapOfThePath) {
  int64_t id = 0;
  std::string cookie = SignIn("Player", &id);
  auto client = Client();
  // The space is written as %20 in the path and as a plus in the form. The two names are equal
  // only after each has been decoded by its own rules.
  json body = Body(client.Post("/api/user/playmap/Lake%20View", WithCookie(cookie),
                               "map_name=Lake+View", kForm));
  EXPECT_TRUE(body["success"].get<bool>()) << body.dump();
  auto plays = GetStore().MapReports().Plays(id);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].mapName, "Lake View");
}

TEST_P(ServiceTest, RememberCookieAlsoIdentifiesTheAccount) {
  // No password is used in this test, so the account is created in the store with a text that is
  // no real hash.
  auto id = GetStore().Users().Create("Rem", "", "x", testing::kStartTime);
  auto issued = server_->GetService().GetSessions().Issue(*id, testing::kStartTime, false);
  auto client = Client();
  // Only the remember cookie is sent, without a session cookie. The body may be empty because the
  // path already names the map.
  json body = Body(client.Post("/api/user/playmap/Hills",
                               WithCookie("remember_token=" + issued.rememberToken), "", kForm));
  EXPECT_TRUE(body["success"].get<bool>()) << body.dump();
}

struct Call {
  std::string method;
  std::string path;
  std::string body;
};

// Each writing endpoint, called as the game calls it but without a valid session.
TEST_P(ServiceTest, EveryEndpointRefusesAMissingOrDeadSession) {
  // The cookie is dropped on purpose: the account exists and has a live session, but the requests
  // below do not carry it.
  SignIn("Someone");
  const Call calls[] = {{"POST", "/api/user/finishmap/1", "map_name=Hills"},
                        {"POST", "/api/user/playmap/Hills", "map_name=Hills"},
                        {"GET", "/api/user/playtime", ""}};
  // No cookie, a session token of the right length that was never issued, one that is too short,
  // and a cookie of another name.
  const std::string cookies[] = {"", "ci_session=" + std::string(64, 'a'), "ci_session=short",
                                 "other=1"};
  auto client = Client();
  for (const auto& call : calls) {
    for (const auto& cookie : cookies) {
      httplib::Headers headers = WithCookie(cookie);
      // The seed is valid, so play time cannot be refused because of it and the session is the
      // only cause.
      headers.emplace("seed", Seed("Someone", testing::kStartTime));
      auto result = call.method == "GET"
                        ? client.Get(call.path.c_str(), headers)
                        : client.Post(call.path.c_str(), headers, call.body, kForm);
      json body = Body(result);
      // A missing session is reported in the body, while the HTTP status stays 200.
      EXPECT_EQ(result->status, 200);
      EXPECT_FALSE(body["success"].get<bool>()) << call.path << " " << cookie;
      EXPECT_EQ(body["message"], "Not signed in") << call.path;
    }
  }
  EXPECT_EQ(StoredRows(), 0u);
}

TEST_P(ServiceTest, ExpiredSessionIsRefused) {
  std::string cookie = SignIn("Late");
  // One second past the session's lifetime.
  now_->fetch_add(testing::TestSettings().sessions.sessionSeconds + 1);
  auto client = Client();
  json body = Body(client.Post("/api/user/playmap/Hills", WithCookie(cookie), "", kForm));
  EXPECT_FALSE(body["success"].get<bool>());
  EXPECT_EQ(StoredRows(), 0u);
}

TEST_P(ServiceTest, FinishMapRefusesResultsThatAreNotANonNegativeNumber) {
  std::string cookie = SignIn("Counter");
  auto client = Client();
  // The value is checked after percent-decoding, so %201 is refused for its space and %2D1 for its
  // minus sign. 99999999 has only digits but is above the largest result allowed.
  for (const char* n : {"-1", "abc", "1.5", "", "+2", "99999999", "%201", "1%20", "0x1", "1e3",
                        "2/3", "%2D1", "1;DROP%20TABLE%20users"}) {
    json body = Body(client.Post((std::string("/api/user/finishmap/") + n).c_str(),
                                 WithCookie(cookie), "map_name=Hills", kForm));
    EXPECT_FALSE(body["success"].get<bool>()) << n;
  }
  EXPECT_EQ(StoredRows(), 0u);
  // The SignIn() account is still there, so the text with DROP TABLE was not run as a statement.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM users"), "1");
}

TEST_P(ServiceTest, UnknownMapNamesAndPathTricksAreRefused) {
  std::string cookie = SignIn("Tricky");
  auto client = Client();
  // Each name is sent twice, once in the path and once in the form. "hills" shows that case
  // matters, and %C3%28 and %FF%FE are not valid UTF-8.
  for (const char* name : {"Unknown", "", "hills", "Hills'%20OR%20'1'='1",
                           "Hills%27%3B%20DROP%20TABLE%20users%3B--", "..%2F..%2Fetc%2Fpasswd",
                           "../Hills", "Hills%00", "Hills%0A", "%C3%28", "%FF%FE", "Hills/extra"}) {
    json body = Body(client.Post((std::string("/api/user/playmap/") + name).c_str(),
                                 WithCookie(cookie), "", kForm));
    EXPECT_FALSE(body["success"].get<bool>()) << name;
    body = Body(client.Post("/api/user/finishmap/1", WithCookie(cookie),
                            std::string("map_name=") + name, kForm));
    EXPECT_FALSE(body["success"].get<bool>()) << name;
  }
  EXPECT_EQ(StoredRows(), 0u);
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM users"), "1");
}

TEST_P(ServiceTest, MalformedFormsAndUnknownFieldsAreRefused) {
  std::string cookie = SignIn("Former");
  auto client = Client();
  // Lake View is a known map and its form is well formed, but it does not match the map in the
  // path. Sending the same field twice is refused rather than letting one of the values win.
  for (const char* form : {"map_name=Hills&extra=1", "map_name=Hills&map_name=Lake+View",
                           "map_name=Hil%ZZls", "map_name=Hills%", "map_name=%C3%28",
                           "map_name=Hills%0D%0Ainjected", "map_name=Lake+View", "unknown=1"}) {
    json body = Body(client.Post("/api/user/playmap/Hills", WithCookie(cookie), form, kForm));
    EXPECT_FALSE(body["success"].get<bool>()) << form;
  }
  // The path of this endpoint holds only the result, so the form must name the map. The playmap
  // endpoint accepts an empty form.
  json body = Body(client.Post("/api/user/finishmap/1", WithCookie(cookie), "", kForm));
  EXPECT_FALSE(body["success"].get<bool>());
  EXPECT_EQ(body["message"], "Missing map_name");
  EXPECT_EQ(StoredRows(), 0u);
}

TEST_P(ServiceTest, OversizedBodyAndHeadersAreAnsweredCleanly) {
  std::string cookie = SignIn("Big");
  auto client = Client();
  // The body has 19 + 8192 = 8211 bytes. The size is judged first, so the answer is 413 and not a
  // complaint about the unknown field "pad".
  auto result = client.Post("/api/user/finishmap/1", WithCookie(cookie),
                            "map_name=Hills&pad=" + std::string(8192, 'x'), kForm);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_FALSE(Body(result)["success"].get<bool>());

  httplib::Headers huge = WithCookie(cookie);
  huge.emplace("X-Padding", std::string(20000, 'y'));
  auto refused = client.Post("/api/user/finishmap/1", huge, "map_name=Hills", kForm);
  // With headers this large the server may answer with an error or close the connection, and the
  // test accepts either.
  EXPECT_TRUE(!refused || refused->status >= 400);
  EXPECT_EQ(StoredRows(), 0u);

  // The service still answers afterwards.
  auto client2 = Client();
  // A new client is used because the old connection may have been closed by the refused request.
  EXPECT_TRUE(Body(client2.Get("/gamesetting"))["success"].get<bool>());
}

TEST_P(ServiceTest, WrongMethodOrPathIsANotFoundWithAJsonBody) {
  auto client = Client();
  // The first two paths exist for POST only. A GET to them is answered with 404, like a path that
  // does not exist.
  for (const char* path : {"/api/user/finishmap/1", "/api/user/playmap/Hills", "/nothing"}) {
    auto result = client.Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404) << path;
    EXPECT_FALSE(Body(result)["success"].get<bool>());
  }
}

TEST_P(ServiceTest, PlayTimeCountsAFreshSeedOfTheSessionsUser) {
  int64_t id = 0;
  std::string cookie = SignIn("Timer", &id);
  auto client = Client();
  auto headers = [&](const std::string& seed) {
    auto h = WithCookie(cookie);
    h.emplace("seed", seed);
    return h;
  };
  json body = Body(client.Get("/api/user/playtime", headers(Seed("Timer", testing::kStartTime))));
  EXPECT_TRUE(body["success"].get<bool>()) << body.dump();
  // A second report within the interval is not counted again.
  body = Body(client.Get("/api/user/playtime", headers(Seed("Timer", testing::kStartTime))));
  // The clock has not moved since the first report, so the seed is still fresh and only the
  // interval between reports can refuse it.
  EXPECT_FALSE(body["success"].get<bool>());
  now_->fetch_add(60);
  // After 60 seconds the next minute counts. The seed is 30 seconds old, which shows that it need
  // not match the clock exactly.
  body = Body(client.Get("/api/user/playtime", headers(Seed("Timer", now_->load() - 30))));
  EXPECT_TRUE(body["success"].get<bool>()) << body.dump();
  // Three reports were sent and two counted.
  EXPECT_EQ(GetStore().PlayTime().Get(id).minutes, 2);
}

TEST_P(ServiceTest, PlayTimeRefusesBadSeeds) {
  std::string cookie = SignIn("Seeded");
  int64_t now = testing::kStartTime;
  std::string good = Seed("Seeded", now);
  // A seed is 32 hexadecimal characters, the two characters of the separator and the time, so
  // substr(0, 34) keeps the first two parts while the time is replaced.
  const std::string bad[] = {
      "",
      Seed("Someone else", now),
      Seed("seeded", now),                         // the name as stored, not lower-cased
      Seed("Seeded", now - 301),                   // stale
      Seed("Seeded", now + 301),                   // from the future
      Seed("Seeded", now, "||"),                   // another separator
      good.substr(0, good.size() - 1),             // cut short
      good + "0",                                  // too long
      std::string(32, 'A') + good.substr(32),      // upper-case hexadecimal
      good.substr(0, 34) + "2026-13-01 00:00:00",  // no such month
      good.substr(0, 34) + "2026-02-29 00:00:00",  // not a leap year
      good.substr(0, 34) + "2026/12/23 00:00:00",
  };
  auto client = Client();
  for (const auto& seed : bad) {
    auto h = WithCookie(cookie);
    h.emplace("seed", seed);
    json body = Body(client.Get("/api/user/playtime", h));
    EXPECT_FALSE(body["success"].get<bool>()) << seed;
  }
  auto h = WithCookie(cookie);
  h.emplace("seed", good);
  // The seed is good and no report has been counted yet, so the unknown query field is what gets
  // this request refused.
  EXPECT_FALSE(Body(client.Get("/api/user/playtime?x=1", h))["success"].get<bool>());
  EXPECT_EQ(StoredRows(), 0u);
}

TEST_P(ServiceTest, AccessLogHasOneLinePerRequestAndNoSecrets) {
  std::string cookie = SignIn("Logged");
  auto client = Client();
  // %0A decodes to a line feed. Written to the log as it is, it would let one request produce a
  // second line.
  Body(client.Post("/api/user/playmap/Hills%0Aforged", WithCookie(cookie), "", kForm));
  Body(client.Get("/gamesetting?token=secret"));
  // Stopping the server first also means that a late line cannot escape the checks below.
  server_.reset();  // every request has been logged once the server stopped
  std::string token = cookie.substr(cookie.find('=') + 1);
  bool sawPlaymap = false;
  for (const auto& line : capture_->Texts()) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // The doubled backslash looks for the four visible characters \x0a, the escaped form of the
    // line feed.
    sawPlaymap = sawPlaymap ||
                 line.find("\"POST /api/user/playmap/Hills\\x0aforged\" ") != std::string::npos;
  }
  EXPECT_TRUE(sawPlaymap) << ::testing::PrintToString(capture_->Texts());
  // The query string is left out of the log, so the quote closes right after the path.
  EXPECT_TRUE(capture_->Contains("\"GET /gamesetting\" 200"));
}

INSTANTIATE_TEST_SUITE_P(Databases, ServiceTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
