// The match start, end and play reward endpoints through the embedded service.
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

constexpr const char* kForm = "application/x-www-form-urlencoded";

// Signs one player in before each test and sends that session with each request made through
// Post(). Start() and the claim helpers default to a valid normal match, so a test spells out only
// what it changes.
class MatchRewardTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // GTEST_SKIP leaves only the function it is used in, so after a skipped base set-up this one
    // would go on and sign in without a service.
    if (IsSkipped()) return;
    cookie_ = SignIn("Podium", &account_);
  }

  // Expects status 200 for refusals as well, because these endpoints report them in "success" and
  // "message". The headers are taken by value so that the cookie can be added to the caller's own.
  json Post(const std::string& path, const std::string& body, httplib::Headers headers = {}) {
    headers.emplace("Cookie", cookie_);
    auto result = Client().Post(path, headers, body, kForm);
    EXPECT_TRUE(result) << path;
    if (!result) return json::object();
    EXPECT_EQ(result->status, 200) << result->body;
    json reply = json::parse(result->body, nullptr, false);
    EXPECT_TRUE(reply.is_object()) << result->body;
    return reply;
  }
  json Start(const std::string& body = "players=3&map_mode=normal") {
    return Post("/api/user/gamestart", body);
  }
  json ClaimWith(const std::string& seed, const std::string& body = "position=1&map_mode=normal") {
    return Post("/api/user/playreward", body, {{"seed", seed}});
  }
  // Builds the seed from the current clock at each call, so a test can move now_ and still send a
  // fresh one.
  json Claim(const std::string& body = "position=1&map_mode=normal") {
    return ClaimWith(Seed("Podium", now_->load()), body);
  }
  int64_t Gold() { return GetStore().Balances().Get(account_, Currency::GoldCoin); }

  std::string cookie_;
  int64_t account_ = 0;
};

TEST_P(MatchRewardTest, AStartedMatchPaysThePlaceSettingAndReportsTheRealBalance) {
  // An opening balance other than zero shows that the reply reports the stored balance and not
  // merely the reward.
  GetStore().Balances().Apply({account_, Currency::GoldCoin, 250, "welcome"}, 1);
  json started = Start();
  EXPECT_EQ(started["success"], true) << started.dump();
  EXPECT_EQ(started["message"], "Match start recorded");
  // Places count from 1 and the gold table from 0, so second place is paid gold[1].
  json paid = Claim("position=2&map_mode=normal");
  EXPECT_EQ(paid["success"], true) << paid.dump();
  EXPECT_EQ(paid["message"], "Reward paid");
  // Decimal integers in text, as the game reads them.
  EXPECT_EQ(paid["golds_before"], "250");
  EXPECT_EQ(paid["golds_after"], std::to_string(250 + testing::TestSettings().rewards.gold[1]));
  // Repeating a claim counts as a success but pays nothing: the game may send it again after a
  // lost reply, and the balance below has grown only once.
  json again = Claim("position=2&map_mode=normal");
  EXPECT_EQ(again["success"], true);
  EXPECT_EQ(again["message"], "Reward already paid");
  EXPECT_EQ(again["golds_after"], paid["golds_after"]);
  EXPECT_EQ(Gold(), 250 + testing::TestSettings().rewards.gold[1]);
}

TEST_P(MatchRewardTest, ClaimsWithoutAStartOffThePodiumOrWithBadSeedsPayNothing) {
  json none = Claim();
  EXPECT_EQ(none["success"], false);
  EXPECT_EQ(none["message"], "No started match");
  Start();
  int64_t now = now_->load();
  // The seeds are bad one by one: missing, one second outside the 300 allowed on either side, for
  // another name, for the same name in another case, with another separator, and with a hash that
  // has the right form but does not match.
  const std::pair<std::string, std::string> seeds[] = {
      {"", "Invalid seed"},
      {Seed("Podium", now - 301), "Seed expired"},
      {Seed("Podium", now + 301), "Seed expired"},
      {Seed("Someone", now), "Invalid seed"},
      {Seed("podium", now), "Invalid seed"},
      {Seed("Podium", now, "||"), "Invalid seed"},
      {std::string(32, '0') + "::" + testing::FormatUtc(now), "Invalid seed"},
  };
  for (const auto& [seed, message] : seeds) {
    json refused = ClaimWith(seed);
    EXPECT_EQ(refused["success"], false) << seed;
    EXPECT_EQ(refused["message"], message) << seed;
  }
  // These claims carry a good seed, so the form alone is at fault. An empty message in the last
  // row means that only the refusal is checked, not its wording.
  const std::pair<std::string, std::string> forms[] = {
      {"position=0&map_mode=normal", "Invalid position"},
      {"position=4&map_mode=normal", "Invalid position"},
      {"position=-1&map_mode=normal", "Invalid position"},
      {"position=1.0&map_mode=normal", "Invalid position"},
      {"map_mode=normal", "Missing position"},
      {"position=1", "Missing map_mode"},
      {"position=1&map_mode=random", "Invalid map_mode"},
      {"position=1&map_mode=normal&gold=1000", "Unknown field: gold"},
      {"position=1&position=1&map_mode=normal", ""},
  };
  for (const auto& [body, message] : forms) {
    json refused = Claim(body);
    EXPECT_EQ(refused["success"], false) << body;
    if (!message.empty()) {
      EXPECT_EQ(refused["message"], message) << body;
    }
  }
  // Seven bad seeds and nine bad forms have paid nothing, and none of them has used up the start.
  EXPECT_EQ(Gold(), 0);
  // The start is still there to be claimed properly.
  EXPECT_EQ(Claim()["success"], true);
  EXPECT_EQ(Gold(), testing::TestSettings().rewards.gold[0]);
}

TEST_P(MatchRewardTest, AStartOlderThanTheWindowIsNotPaidAndTheNextMatchPaysAgain) {
  Start();
  // One second past the claim window, so the start is still stored but no longer pays.
  now_->fetch_add(testing::TestSettings().rewards.claimWindowSeconds + 1);
  EXPECT_EQ(Claim()["message"], "No started match");
  // The unpaid old start must not get in the way: the claim has to find this newer one.
  Start();
  EXPECT_EQ(Claim()["message"], "Reward paid");
  now_->fetch_add(600);
  // The two endpoints name this kind of match differently: the start says "random" and the claim
  // says "custom". Each refuses the other's word.
  Start("players=2&map_mode=random");
  json custom = Claim("position=1&map_mode=custom");
  EXPECT_EQ(custom["message"], "Reward paid");
  const auto& rewards = testing::TestSettings().rewards;
  // The first place was won once on normal maps and once on custom ones, so the sum has one entry
  // from each table.
  EXPECT_EQ(Gold(), rewards.gold[0] + rewards.customGold[0]);
  // A crown for the normal win only.
  EXPECT_EQ(GetStore().Balances().Get(account_, Currency::Crown), 1);
}

TEST_P(MatchRewardTest, GameStartTakesPlayersAndMapModeStrictly) {
  // From 1 to 20 players are allowed, so 0 and 21 are the nearest wrong values. "+3" is refused
  // although it would convert to a number.
  const std::pair<std::string, std::string> refused[] = {
      {"players=0&map_mode=normal", "Invalid players"},
      {"players=21&map_mode=normal", "Invalid players"},
      {"players=+3&map_mode=normal", "Invalid players"},
      {"map_mode=normal", "Missing players"},
      {"players=3&map_mode=custom", "Invalid map_mode"},
      {"players=3", "Missing map_mode"},
      {"players=3&map_mode=normal&x=1", "Unknown field: x"},
  };
  for (const auto& [body, message] : refused) {
    json reply = Start(body);
    EXPECT_EQ(reply["success"], false) << body;
    EXPECT_EQ(reply["message"], message) << body;
  }
  // A refused start leaves no row that a later claim could be paid for.
  EXPECT_TRUE(GetStore().Matches().Starts(account_).empty());
  EXPECT_EQ(Start("players=20&map_mode=random")["success"], true);
  auto starts = GetStore().Matches().Starts(account_);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].players, 20);
  // The word "random" is stored as a flag for custom maps.
  EXPECT_TRUE(starts[0].customMaps);
  EXPECT_EQ(starts[0].startedAt, testing::kStartTime);
}

TEST_P(MatchRewardTest, GameEndAndCanceledRecordThePositionAgainstTheOpenStart) {
  Start();
  json ended = Post("/api/user/gameend", "position=2");
  EXPECT_EQ(ended["message"], "Match end recorded") << ended.dump();
  // Position 0 is accepted here, for a match that was left without a place.
  json canceled = Post("/api/user/gamecanceled", "position=0");
  EXPECT_EQ(canceled["message"], "Match cancel recorded") << canceled.dump();
  for (const char* body : {"position=21", "position=", "", "position=x"}) {
    EXPECT_EQ(Post("/api/user/gameend", body)["success"], false) << body;
  }
  // The four malformed reports above were not stored, so only the end and the cancel remain, in
  // the order they were sent.
  auto ends = GetStore().Matches().Ends(account_);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].position, 2);
  EXPECT_FALSE(ends[0].canceled);
  EXPECT_TRUE(ends[1].canceled);
  // The service finds the open start itself; the request names only a position.
  EXPECT_EQ(ends[0].startId, GetStore().Matches().Starts(account_)[0].id);
}

TEST_P(MatchRewardTest, EveryMatchEndpointNeedsASession) {
  // The bodies are valid, so the missing cookie is the only reason left for a refusal. These
  // requests go through Client() directly because Post() would add the cookie.
  for (const char* path : {"/api/user/gamestart", "/api/user/gameend", "/api/user/gamecanceled"}) {
    auto result = Client().Post(
        path, std::string(path).ends_with("start") ? "players=3&map_mode=normal" : "position=1",
        kForm);
    ASSERT_TRUE(result);
    EXPECT_EQ(json::parse(result->body)["message"], "Not signed in") << path;
  }
  // A good seed does not replace a session: the claim is refused although its header names a real
  // player.
  auto result = Client().Post("/api/user/playreward", {{"seed", Seed("Podium", now_->load())}},
                              "position=1&map_mode=normal", kForm);
  ASSERT_TRUE(result);
  EXPECT_EQ(json::parse(result->body)["message"], "Not signed in");
}

INSTANTIATE_TEST_SUITE_P(Databases, MatchRewardTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend

namespace backend {
namespace {

TEST(RewardSettings, GoldPerPlaceAndTheClaimWindowAreReadAndCheckedFromTheServerSection) {
  auto settings =
      ServiceSettings::FromJson(nlohmann::json::parse(R"({"backend": {"seedSeparator": "::"},
        "server": {"playRewardGold": [7, 5, 0], "playRewardCustomGold": [3, 2, 1],
                   "matchClaimWindowSeconds": 90, "listenBacklog": 64}})"),
                                ".");
  // Zero is a valid reward, so a place can be left unpaid.
  EXPECT_EQ(settings.rewards.gold, (std::array<int64_t, 3>{7, 5, 0}));
  EXPECT_EQ(settings.rewards.customGold, (std::array<int64_t, 3>{3, 2, 1}));
  EXPECT_EQ(settings.rewards.claimWindowSeconds, 90);
  EXPECT_EQ(settings.listenBacklog, 64);
  // Each table needs exactly three amounts, none negative and none as large as 3000000, and the
  // window must be longer than zero.
  for (const char* server : {
           R"({"playRewardGold": [1, 2]})",
           R"({"playRewardGold": [1, 2, 3, 4]})",
           R"({"playRewardGold": [1, -2, 3]})",
           R"({"playRewardGold": [1, 2, 3000000]})",
           R"({"playRewardCustomGold": "100"})",
           R"({"matchClaimWindowSeconds": 0})",
       }) {
    auto bad = nlohmann::json::parse(R"({"backend": {"seedSeparator": "::"}})");
    bad["server"] = nlohmann::json::parse(server);
    EXPECT_THROW(ServiceSettings::FromJson(bad, "."), std::runtime_error) << server;
  }
}

}  // namespace
}  // namespace backend
