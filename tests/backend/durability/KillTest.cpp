// The real partyrun-backend, killed with SIGKILL in the middle of writes: the database must
// open again and hold every write the service acknowledged.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/http/Sessions.h"
#include "backend/store/OpenStore.h"
#include "tests/backend/support/ChildProcess.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::Child;
using testing::DatabaseKind;
using testing::TestDatabase;

// Gives a test its database and a settings file beside it, but leaves starting the backend to the
// test body. The body first has to put a user and a session into the database, and it decides
// itself how the child process ends.
class KillTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    // Without a database the reason is reported and the test body does not run, so the bodies may
    // use db_ with no null check.
    if (!db_) GTEST_SKIP() << reason;
    settingsFile_ = db_->Folder() + "/settings.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child process is told to read it.
    std::ofstream(settingsFile_) << nlohmann::json{
        {"backend", {{"seedSeparator", "::"}}},
        {"server",
         {{"maps", {"Hills"}},
          {"threads", 8}}}}.dump();
  }

  std::unique_ptr<TestDatabase> db_;
  std::string settingsFile_;
};

TEST_P(KillTest, EveryAcknowledgedWriteSurvivesSigkill) {
  // The block below closes this process's store before the child opens the same database. What it
  // leaves behind is the user's id and a session cookie, so no writer has to log in.
  int64_t userId = 0;
  std::string cookie;
  {
    auto store = OpenStore(db_->Location());
    userId = *store->Users().Create("Durable", "", "unused", 1);
    Sessions sessions(*store, {});
    cookie = "ci_session=" + sessions.Issue(userId, time(nullptr), false).sessionToken;
  }

  // Port 0 lets the system pick a free port, so the number is known only from the child's own
  // output: the digits after the last colon of the "listening on" line.
  Child child({PARTYRUN_BACKEND_EXE, "--port", "0", "--metrics-port", "0", "--bind", "127.0.0.1",
               "--db", db_->Location(), "--config", settingsFile_});
  std::string line = child.WaitForLine("listening on http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << child.Output();
  int port = std::stoi(line.substr(line.rfind(':') + 1));
  child.Drain();

  constexpr int kWriters = 8;
  constexpr int kKillAfter = 300;
  std::mutex mutex;
  // The set is guarded by the mutex. The count is atomic so that the main thread can poll it
  // without taking the lock.
  std::set<int64_t> acknowledged;
  std::atomic<int> count = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // A writer waits for its reply before it sends again, so at the kill there is at most one
    // unanswered write per thread. That is where the allowance of kWriters in the last size check
    // comes from: 300 acknowledged writes permit up to 308 stored ones.
    writers.emplace_back([&, w] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(10, 0);
      for (int i = 0; i < 100000; ++i) {
        // Ranges of 100000 keep the numbers of the writers apart: writer 3 sends 300000, 300001
        // and so on. A stored result therefore points back to one single request.
        int64_t n = w * 100000 + i;
        auto result =
            client.Post(("/api/user/finishmap/" + std::to_string(n)).c_str(), {{"Cookie", cookie}},
                        "map_name=Hills", "application/x-www-form-urlencoded");
        if (!result) return;  // the server is gone
        // With exceptions turned off, text that is not JSON gives a discarded value, which fails
        // is_object() below. A throw leaving a thread function would end the whole test program.
        auto body = nlohmann::json::parse(result->body, nullptr, false);
        if (result->status != 200 || !body.is_object() || body.value("success", false) != true) {
          ADD_FAILURE() << "write refused: " << result->status << " " << result->body;
          return;
        }
        std::lock_guard lock(mutex);
        // Insert comes before the count, so a count of 300 means that at least 300 numbers are
        // already in the set.
        acknowledged.insert(n);
        ++count;
      }
    });
  }
  // Writes go on from every thread while the kill lands; the wait is bounded only so a broken
  // server cannot hang the run.
  for (int i = 0; i < 6000 && count.load() < kKillAfter; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child.Kill();
  // A writer returns once a request gets no reply. Joining them all makes it correct to read the
  // set without the lock from here on.
  for (auto& writer : writers) writer.join();
  // Guards against an empty success: had the wait run out early, the checks below would prove
  // little.
  ASSERT_GE(count.load(), kKillAfter);

  auto store = OpenStore(db_->Location());
  std::set<int64_t> stored;
  for (const auto& finish : store->MapReports().Finishes(userId)) stored.insert(finish.result);
  for (int64_t n : acknowledged) EXPECT_TRUE(stored.count(n)) << "lost acknowledged write " << n;
  // A write may land just before the kill without its reply getting out, never more than that.
  EXPECT_LE(stored.size(), acknowledged.size() + kWriters);
  if (GetParam() == DatabaseKind::Sqlite) {
    // SQLite's own check of the file's structure, which answers with the single row "ok" when it
    // finds no damage.
    EXPECT_EQ(db_->QueryText("PRAGMA integrity_check"), "ok");
  }
}

// A request whose body is still arriving when SIGTERM lands is answered, then the program ends
// with status 0.
// The shutdown path does not depend on the database, so SQLite alone serves.
class SigtermTest : public KillTest {};

// Sends one request in two pieces over a plain socket, with SIGTERM between them. The split needs
// control over when the bytes leave, which one client Post call does not give.
TEST_P(SigtermTest, LetsTheRequestInFlightFinish) {
  int64_t userId = 0;
  std::string token;
  {
    auto store = OpenStore(db_->Location());
    userId = *store->Users().Create("Patient", "", "unused", 1);
    Sessions sessions(*store, {});
    token = sessions.Issue(userId, time(nullptr), false).sessionToken;
  }
  Child child({PARTYRUN_BACKEND_EXE, "--port", "0", "--metrics-port", "0", "--bind", "127.0.0.1",
               "--db", db_->Location(), "--config", settingsFile_});
  std::string line = child.WaitForLine("listening on http://127.0.0.1:");
  ASSERT_FALSE(line.empty()) << child.Output();
  int port = std::stoi(line.substr(line.rfind(':') + 1));
  child.Drain();

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string body = "map_name=Hills";
  // "Connection: close" has the server close the socket after its reply, which ends the read loop
  // below. Content-Length announces all 14 bytes of the body, but only the first 4, "map_", go out
  // with the head, so the server has to wait for the other 10.
  std::string head =
      "POST /api/user/finishmap/3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nCookie: ci_session=" +
      token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  std::string first = head + body.substr(0, 4);
  ASSERT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server reads the start

  // Waiting for the child needs a thread of its own: the child is expected to end only after this
  // thread has sent the rest of the body.
  std::thread terminator([&] { EXPECT_EQ(child.SignalAndWait(SIGTERM), 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the signal has landed
  std::string rest = body.substr(4);
  ASSERT_EQ(write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  std::string reply;
  char chunk[1024];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) reply.append(chunk, static_cast<size_t>(n));
  close(fd);
  // The child must be gone, and its exit status checked, before the database is opened again here.
  terminator.join();
  EXPECT_NE(reply.find("HTTP/1.1 200"), std::string::npos) << reply;
  EXPECT_NE(reply.find("\"success\":true"), std::string::npos) << reply;
  auto store = OpenStore(db_->Location());
  ASSERT_EQ(store->MapReports().Finishes(userId).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SigtermTest, ::testing::Values(DatabaseKind::Sqlite),
                         [](const auto& info) { return testing::KindName(info.param); });

INSTANTIATE_TEST_SUITE_P(Databases, KillTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
