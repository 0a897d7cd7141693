/*
 * Runs the HTTP client against a real local server and checks cookies, headers, form encoding,
 * failures, downloads and TLS trust. A request only returns a handle; Await then drives the client
 * with Poll and Wait until that handle is done and copies out the result. The "/slow" route blocks
 * on a flag shared with the test, which lets a test hold a reply back for as long as it needs. The
 * HTTPS tests make a throwaway certificate for their own server.
 */
#include "engine/http/HttpClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/ScriptedServer.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Drives the client until the request is done; the cap only keeps a broken test from hanging.
HttpResponse Await(HttpClient& client, const HttpHandle& handle) {
  // 3000 rounds of at most 10 ms each cap the wait at roughly 30 seconds.
  for (int i = 0; i < 3000 && !handle.IsDone(); ++i) {
    client.Poll();
    // Asks again after Poll, so a request that has just finished costs no further wait.
    if (!handle.IsDone()) client.Wait(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(handle.IsDone());
  // Returned by value; the tests bind it to a const reference, which keeps the temporary alive to
  // the end of their scope.
  return handle.Result();
}

// Process id and test name together keep parallel runs and different tests out of each other's
// directories. The caller removes the directory.
fs::path TempDir() {
  auto dir =
      fs::temp_directory_path() / ("partyrun-http-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  return dir;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& http = server_.Http();
    http.Get("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "ci_session=abc123; Path=/; HttpOnly");
      res.set_header("Set-Cookie", "remember_token=r1; Path=/");
      res.set_content("{}", "application/json");
    });
    // Sends back the Cookie and seed headers it received, joined by "|", so a request with neither
    // yields just "|".
    http.Get(R"(/echo/.*)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie") + "|" + req.get_header_value("seed"),
                      "text/plain");
    });
    http.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"success":true,"message":"nope"})", "application/json");
    });
    http.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'p'), "application/octet-stream");
    });
    http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // Holds the handler until release_ is set. The predicate covers a release that comes before
      // the wait starts as well as spurious wake-ups.
      released_.wait(lock, [this] { return release_; });
      res.set_content("late", "text/plain");
    });
    server_.Start();
  }
  void TearDown() override {
    {
      // Releases "/slow" before the server stops, so no handler is left waiting on members that
      // are about to be destroyed.
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    server_.Stop();
  }

  testing_support::ScriptedServer server_;
  std::mutex mutex_;
  std::condition_variable released_;
  // Read and written under mutex_; once true it stays true for the rest of the test.
  bool release_ = false;
};

TEST_F(HttpClientTest, CookieFromOneReplyGoesWithNextRequestToAnyPath) {
  HttpClient client;
  ASSERT_FALSE(Await(client, client.Get(server_.Url("/login"))).Failed());
  const auto& reply = Await(client, client.Get(server_.Url("/echo/some/other/path")));
  EXPECT_NE(reply.body.find("ci_session=abc123"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find("remember_token=r1"), std::string::npos) << reply.body;

  // The jar belongs to one client.
  HttpClient other;
  EXPECT_EQ(Await(other, other.Get(server_.Url("/echo/x"))).body, "|");
}

TEST_F(HttpClientTest, ReplyHeadersAreReadWithoutRegardToCase) {
  HttpClient client;
  const auto& reply = Await(client, client.Get(server_.Url("/login")));
  EXPECT_EQ(reply.status, 200);
  // The joined form puts ", " between repeated headers, while HeaderValues keeps the two cookies
  // apart.
  EXPECT_EQ(reply.Header("set-cookie"),
            "ci_session=abc123; Path=/; HttpOnly, remember_token=r1; Path=/");
  EXPECT_EQ(reply.HeaderValues("SET-COOKIE").size(), 2u);
}

TEST_F(HttpClientTest, RequestHeadersAreSent) {
  HttpClient client;
  const auto& reply =
      Await(client, client.Get(server_.Url("/echo/h"), {{"Cookie", "a=1"}, {"seed", "s::t"}}));
  EXPECT_EQ(reply.body, "a=1|s::t");
}

TEST_F(HttpClientTest, FormFieldsKeepTheirOrderAndAreEncoded) {
  HttpClient client;
  const auto& reply =
      Await(client, client.PostForm(server_.Url("/form"),
                                    {{"z", "1"}, {"a", "x y&z=w"}, {"m", "\xc3\xa9"}, {"b", ""}}));
  // Order is z, a, m, b as given, not sorted. In "x y&z=w" the space becomes "+", "&" becomes %26
  // and "=" becomes %3D; the two UTF-8 bytes of "m" are escaped one by one, and an empty value
  // keeps its "=".
  EXPECT_EQ(reply.body, "application/x-www-form-urlencoded|z=1&a=x+y%26z%3Dw&m=%C3%A9&b=");
}

TEST_F(HttpClientTest, StatusOf400OrAboveFailsAndKeepsTheBody) {
  HttpClient client;
  const auto& reply = Await(client, client.Get(server_.Url("/missing")));
  // The body says "success":true, but the status decides. A reply did arrive, so transportFailed
  // stays false.
  EXPECT_TRUE(reply.Failed());
  EXPECT_FALSE(reply.transportFailed);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.error, "HTTP/1.1 404 Not Found");
}

TEST_F(HttpClientTest, TransportFailureIsReported) {
  HttpClient client;
  // Read while the server still runs; after Stop nothing should answer on that port.
  int port = server_.Port();
  server_.Stop();
  const auto& reply =
      Await(client, client.Get("http://127.0.0.1:" + std::to_string(port) + "/login"));
  EXPECT_TRUE(reply.transportFailed);
  EXPECT_TRUE(reply.Failed());
  EXPECT_FALSE(reply.error.empty());
}

TEST_F(HttpClientTest, HeadHasStatusAndHeadersButNoBody) {
  HttpClient client;
  const auto& reply = Await(client, client.Head(server_.Url("/file")));
  EXPECT_EQ(reply.status, 200);
  // The header still gives the length that a GET would deliver, although no body follows.
  EXPECT_EQ(reply.Header("Content-Length"), "100000");
  EXPECT_TRUE(reply.body.empty());
}

TEST_F(HttpClientTest, DownloadIsRenamedIntoPlaceOnlyWhenComplete) {
  HttpClient client;
  auto dir = TempDir();
  auto good = dir / "picture.png";
  auto bad = dir / "absent.png";
  const auto& ok = Await(client, client.Download(server_.Url("/file"), good.string()));
  const auto& missing = Await(client, client.Download(server_.Url("/missing"), bad.string()));
  EXPECT_FALSE(ok.Failed());
  // The content went to the file, so the reply's body stays empty.
  EXPECT_TRUE(ok.body.empty());
  EXPECT_EQ(fs::file_size(good), 100000u);
  EXPECT_TRUE(missing.Failed());
  EXPECT_FALSE(fs::exists(bad));
  // Neither the finished nor the failed download may leave its ".part" file behind.
  EXPECT_FALSE(fs::exists(dir / "picture.png.part"));
  EXPECT_FALSE(fs::exists(dir / "absent.png.part"));

  const auto& unwritable =
      Await(client, client.Download(server_.Url("/file"), (dir / "no/such/dir/x").string()));
  // The target directory does not exist. A local write error is reported like a transport failure,
  // although the server could answer.
  EXPECT_TRUE(unwritable.transportFailed);
  fs::remove_all(dir);
}

TEST_F(HttpClientTest, PollNeverWaitsForASlowReply) {
  HttpClient client;
  auto slow = client.Get(server_.Url("/slow"));
  auto fast = client.Get(server_.Url("/echo/fast"));
  Await(client, fast);
  // The slow handler is still held, so the fast reply came while the slow one was in flight.
  client.Poll();
  EXPECT_FALSE(slow.IsDone());
  // Only the held request still counts; the finished one has left the client.
  EXPECT_EQ(client.InFlight(), 1u);
  {
    std::lock_guard lock(mutex_);
    release_ = true;
  }
  released_.notify_all();
  EXPECT_EQ(Await(client, slow).body, "late");
}

// The handle outlives its client. Destroying the client has to complete the request as failed
// while the server is still holding the reply, or the handle would never become done.
TEST_F(HttpClientTest, ClientDestroyedInFlightEndsTheRequestAsFailed) {
  HttpHandle slow;
  {
    HttpClient client;
    slow = client.Get(server_.Url("/slow"));
    client.Poll();
  }
  ASSERT_TRUE(slow.IsDone());
  EXPECT_TRUE(slow.Result().transportFailed);
}

// A handle without a request counts as done, so a loop waiting on it ends at once, and its result
// reads as a failure.
TEST(HttpClientEmptyHandle, IsDoneAndFailed) {
  HttpHandle handle;
  EXPECT_TRUE(handle.IsDone());
  EXPECT_TRUE(handle.Result().Failed());
}

// HTTPS with a self-signed certificate: refused by default, trusted through the CA file setting.
class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir();
    cert_ = (dir_ / "cert.pem").string();
    key_ = (dir_ / "key.pem").string();
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key_ + " -out " + cert_ + " >/dev/null 2>&1";
    // Skipping here leaves server_ null; TearDown still runs and copes with that.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the openssl command is not available";
    // Both pointers refer to member strings, which are declared before server_ and so outlive it.
    server_ = std::make_unique<testing_support::ScriptedServer>(cert_.c_str(), key_.c_str());
    server_->Http().Get("/secure", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("tls", "text/plain");
    });
    server_->Start();
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::string cert_;
  std::string key_;
  std::unique_ptr<testing_support::ScriptedServer> server_;
};

TEST_F(HttpsTest, UntrustedCertificateIsRefused) {
  HttpClient client;
  const auto& reply = Await(client, client.Get(server_->Url("/secure", "https")));
  EXPECT_TRUE(reply.transportFailed);
}

TEST_F(HttpsTest, CaFileSettingTrustsASelfHostedBackend) {
  // A self-signed certificate is its own issuer, so naming it as the CA file is enough for it to
  // be accepted.
  HttpClient client(HttpClient::Options{cert_});
  const auto& reply = Await(client, client.Get(server_->Url("/secure", "https")));
  EXPECT_FALSE(reply.Failed()) << reply.error;
  EXPECT_EQ(reply.body, "tls");
}

}  // namespace
}  // namespace engine
