/*
 * Runs a backend server inside the test process and gives tests what they need to talk to it:
 * settings, a client, a signed-in session and seeds. SetUp builds the database, the log and then
 * the server, whose clock reads the fixture's own time, so tests decide what time it is. TearDown
 * takes the server down first, as it uses the others.
 */
#include "tests/backend/support/BackendFixture.h"

#include <ctime>

#include "engine/crypto/Md5.h"

namespace backend::testing {

ServiceSettings TestSettings() {
  ServiceSettings settings;
  settings.seedSeparator = kSeparator;
  settings.maps = {"Hills", "Lake View"};
  settings.gameStatus = {"1.2.3", "Running", "Back soon"};
  settings.threads = 4;
  settings.maxBodyBytes = 4096;
  return settings;
}

// Uses gmtime_r so that the local time zone plays no part and threads share no buffer. For
// example, 100000 gives 1970-01-02 03:46:40.
std::string FormatUtc(int64_t when) {
  std::time_t time = static_cast<std::time_t>(when);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

void BackendFixture::SetUp() {
  std::string reason;
  db_ = TestDatabase::Create(GetParam(), reason);
  if (!db_) GTEST_SKIP() << reason;
  log_ = std::make_unique<engine::Log>(engine::Log::Options{"backend-test", false, ""});
  capture_ = std::make_unique<engine::LogCapture>(*log_);
  EmbeddedServer::Options options;
  options.database = db_->Location();
  options.settings = Settings();
  options.log = log_.get();
  // The lambda keeps its own copy of now_ and loads the value at each call, so a change of the
  // time reaches the running server.
  options.clock = [now = now_] { return now->load(); };
  server_ = std::make_unique<EmbeddedServer>(std::move(options));
}

void BackendFixture::TearDown() {
  // This also runs after a skipped SetUp, when the pointers are still null and reset does nothing.
  // The log itself stays until the fixture is destroyed.
  server_.reset();
  capture_.reset();
}

httplib::Client BackendFixture::Client() const {
  httplib::Client client(server_->BaseUrl());
  client.set_read_timeout(10, 0);
  return client;
}

// Creates the account and issues its session directly, without a login request, so the stored
// password hash is never checked. The result is ready to send as a Cookie header; userId may be
// null.
std::string BackendFixture::SignIn(const std::string& username, int64_t* userId) {
  auto id = GetStore().Users().Create(username, "", "unused", now_->load());
  EXPECT_TRUE(id) << username;
  if (userId) *userId = id.value_or(0);
  auto issued = server_->GetService().GetSessions().Issue(id.value_or(0), now_->load(), false);
  return std::string("ci_session=") + issued.sessionToken;
}

std::string Seed(const std::string& username, int64_t when, const std::string& separator) {
  std::string time = FormatUtc(when);
  using engine::crypto::Md5;
  // The inner digest is put in as hex text, not raw bytes. The time appears twice, once inside the
  // outer digest and once in plain text after it, and both must be the same string.
  return Md5::Hex(Md5::Hex(username) + separator + time) + separator + time;
}

}  // namespace backend::testing
