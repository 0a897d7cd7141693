// The real partyrun-backend under a storm of play reward claims: a started match pays once
// however many claims arrive together, a new match pays again, and a claim whose seed is stale
// or forged pays nothing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/http/Sessions.h"
#include "backend/store/OpenStore.h"
#include "tests/backend/support/BackendFixture.h"
#include "tests/backend/support/ChildProcess.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using nlohmann::json;
using testing::Child;
using testing::DatabaseKind;
using testing::TestDatabase;

constexpr const char* kUser = "Storm";
constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr int kClaims = 64;
// Gold by finishing place, indexed by position - 1: place 1 pays 100 and place 2 pays 60. The same
// array goes into the backend's settings, so expectation and configuration cannot drift apart.
constexpr int64_t kGold[] = {100, 60, 30};

// Starts a backend for each test, with one signed-in account, and checks payments from two sides:
// the replies collected by Storm and the rows read straight from the database by Balance.
class RewardClaimTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    settingsFile_ = db_->Folder() + "/settings.json";
    std::ofstream(settingsFile_) << json{
        {"backend", {{"seedSeparator", "::"}}},
        {"server",
         {{"maps", {"Hills"}},
          {"threads", 16},
          {"playRewardGold", kGold},
          {"matchClaimWindowSeconds",
           3600}}}}.dump();
    // The account and its session are written directly through the store. The requests then need
    // just the cookie, and the account starts with no balance.
    auto store = OpenStore(db_->Location());
    account_ = *store->Users().Create(kUser, "", "unused", 1);
    Sessions sessions(*store, {});
    cookie_ = "ci_session=" + sessions.Issue(account_, time(nullptr), false).sessionToken;
    child_ = std::make_unique<Child>(
        std::vector<std::string>{PARTYRUN_BACKEND_EXE, "--port", "0", "--bind", "127.0.0.1", "--db",
                                 db_->Location(), "--config", settingsFile_});
    std::string output;
    port_ = testing::StartBackend(*child_, output);
    // A fatal failure in SetUp keeps the test body from running against a backend that never came
    // up.
    ASSERT_NE(port_, 0) << output;
  }

  // Returns the parsed reply, or an empty object after recording a failure, so that callers can go
  // on using value() with defaults instead of meeting an exception. A refused claim must also
  // arrive with status 200 to get through here; callers tell it apart by "success" and "message".
  json Post(httplib::Client& client, const std::string& path, const std::string& body,
            const std::string& seed = "") {
    httplib::Headers headers{{"Cookie", cookie_}};
    if (!seed.empty()) headers.emplace("seed", seed);
    auto result = client.Post(path, headers, body, kForm);
    if (!result || result->status != 200) {
      ADD_FAILURE() << path << ": "
                    << (result ? result->body : "no reply: " + httplib::to_string(result.error()));
      return json::object();
    }
    return json::parse(result->body, nullptr, false);
  }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20, 0);
    return client;
  }
  void StartMatch() {
    auto client = Client();
    json reply = Post(client, "/api/user/gamestart", "players=4&map_mode=normal");
    ASSERT_EQ(reply.value("success", false), true) << reply.dump();
  }

  // kClaims claims for one place, each on its own connection, released together. Counts the
  // replies by message; every paying reply must show the same payment.
  std::map<std::string, int> Storm(int64_t position, int64_t expectBefore) {
    // The latch opens when kClaims threads have arrived, so the loop must start exactly that many
    // or all of them would wait for good. Clients and bodies are built before the wait, which
    // keeps the claims close together.
    std::latch go(kClaims);
    std::mutex mutex;
    std::map<std::string, int> messages;
    std::vector<std::thread> claims;
    for (int i = 0; i < kClaims; ++i) {
      claims.emplace_back([&] {
        auto client = Client();
        std::string body = "position=" + std::to_string(position) + "&map_mode=normal";
        go.arrive_and_wait();
        // The seed is made after the release, so its time stamp is that of the sending and not of
        // the thread's start.
        json reply =
            Post(client, "/api/user/playreward", body, testing::Seed(kUser, time(nullptr)));
        std::lock_guard lock(mutex);
        // A reply without a message is counted under "(none)" and so shows up as a shortfall in
        // the expected totals.
        ++messages[reply.value("message", "(none)")];
        // The check goes by success and not by message, so any reply that claims success must
        // carry the figures of the one payment. For Storm(2, 100) these are the strings "100"
        // before and "160" after.
        if (reply.value("success", false)) {
          EXPECT_EQ(reply.value("golds_before", ""), std::to_string(expectBefore));
          EXPECT_EQ(reply.value("golds_after", ""),
                    std::to_string(expectBefore + kGold[position - 1]));
        }
      });
    }
    for (auto& claim : claims) claim.join();
    return messages;
  }
  // Reads the table itself, past the service. An account that has no row yet for the currency
  // gives empty text, which counts as 0.
  int64_t Balance(int currency) {
    std::string text =
        db_->QueryText("SELECT amount FROM balances WHERE user_id = " + std::to_string(account_) +
                       " AND currency = " + std::to_string(currency));
    return text.empty() ? 0 : std::stoll(text);
  }
  void ExpectNoNegativeBalance() {
    EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM balances WHERE amount < 0"), "0");
  }

  std::unique_ptr<TestDatabase> db_;
  std::string settingsFile_;
  int64_t account_ = 0;
  std::string cookie_;
  // Declared after db_ and therefore destroyed before it, so the child object goes while its
  // database still exists.
  std::unique_ptr<Child> child_;
  int port_ = 0;
};

// Place 1 in the first match brings 100 gold and one crown. Place 2 in the second adds 60 gold,
// making 160, and leaves the crowns at 1.
TEST_P(RewardClaimTest, SixtyFourClaimsForOneMatchPayOnceAndTheNextMatchPaysAgain) {
  StartMatch();
  auto first = Storm(1, 0);
  EXPECT_EQ(first["Reward paid"], 1);
  EXPECT_EQ(first["Reward already paid"], kClaims - 1);
  EXPECT_EQ(Balance(2), kGold[0]);
  EXPECT_EQ(Balance(0), 1);  // the win's crown
  ExpectNoNegativeBalance();

  StartMatch();
  auto second = Storm(2, kGold[0]);
  EXPECT_EQ(second["Reward paid"], 1);
  EXPECT_EQ(second["Reward already paid"], kClaims - 1);
  EXPECT_EQ(Balance(2), kGold[0] + kGold[1]);
  EXPECT_EQ(Balance(0), 1);
  ExpectNoNegativeBalance();
  // Three events in all: gold and crown from the first match, gold from the second. An extra
  // payment hidden by a later correction would still show here.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM balance_events WHERE user_id = " +
                           std::to_string(account_)),
            "3");
}

// The match is started first, so that the refusals come from the seed and not from a lack of
// anything to claim.
TEST_P(RewardClaimTest, AStaleOrForgedSeedPaysNothing) {
  StartMatch();
  auto client = Client();
  int64_t now = time(nullptr);
  std::string stamp = testing::FormatUtc(now);
  // A seed is a hash of 32 characters, the separator "::" and a time stamp. The first 34
  // characters are thus hash plus separator, and the third case joins those of a seed from 60
  // seconds ago to the present stamp.
  const std::pair<std::string, std::string> seeds[] = {
      {testing::Seed(kUser, now - 3600), "Seed expired"},
      {testing::Seed("Someone", now), "Invalid seed"},
      // The time stamp of a fresh seed on the hash of another: what a replayed header becomes.
      {testing::Seed(kUser, now - 60).substr(0, 34) + stamp, "Invalid seed"},
      {std::string(32, 'f') + "::" + stamp, "Invalid seed"},
  };
  for (const auto& [seed, message] : seeds) {
    json reply = Post(client, "/api/user/playreward", "position=1&map_mode=normal", seed);
    EXPECT_EQ(reply.value("success", true), false) << seed;
    EXPECT_EQ(reply.value("message", ""), message) << seed;
  }
  EXPECT_EQ(Balance(2), 0);
  // A proper claim afterwards still pays in full, which shows that the refused ones did not use up
  // the match's single payment.
  json paid = Post(client, "/api/user/playreward", "position=1&map_mode=normal",
                   testing::Seed(kUser, time(nullptr)));
  EXPECT_EQ(paid.value("message", ""), "Reward paid");
  EXPECT_EQ(Balance(2), kGold[0]);
}

INSTANTIATE_TEST_SUITE_P(Databases, RewardClaimTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
