/*
 * Checks that a podium place is paid once for each started match, on both database engines. Each
 * test records starts through the store, claims against them with fixed times, and then compares
 * the claim's answer with the balances kept for the account. The claim finds its start by account
 * and time, so the order and the times of the recorded starts decide what is paid. One test sends
 * claims from many threads over two stores to show that the single payment holds across
 * connections.
 */
#include "backend/store/MatchStore.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "backend/store/OpenStore.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;
using Outcome = ClaimResult::Outcome;

constexpr int64_t kNow = 100000;

class MatchStoreTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  // Skipping returns from SetUp at once and keeps the test body from running, so store_ may stay
  // null when the database can't be made. The gold amounts all differ, so a wrong place or the
  // wrong map mode shows up as a wrong sum.
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    store_ = OpenStore(db_->Location());
    account_ = *store_->Users().Create("podium", "", "h", 1);
    rules_.gold = {100, 60, 30};
    rules_.customGold = {20, 12, 6};
    rules_.claimWindowSeconds = 3600;
  }

  ClaimResult Claim(int64_t position, bool custom = false, int64_t now = kNow) {
    return store_->Matches().ClaimReward({account_, position, custom}, rules_, now);
  }
  int64_t Gold() { return store_->Balances().Get(account_, Currency::GoldCoin); }
  int64_t Crowns() { return store_->Balances().Get(account_, Currency::Crown); }

  // Members are destroyed in reverse order, so the store goes before the database it has open.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Store> store_;
  int64_t account_ = 0;
  RewardRules rules_;
};

TEST_P(MatchStoreTest, AStartedMatchPaysItsPlaceOnceAndAReplayShowsThatPayment) {
  // An opening balance of 40 makes the before and after values telling: 40 + 60 = 100. A replay
  // has to report this same pair, not the balance as it stands at the time of the replay, which
  // would give 100 as the value before.
  store_->Balances().Apply({account_, Currency::GoldCoin, 40, "grant"}, 1);
  store_->Matches().RecordStart(account_, 5, false, kNow - 300);
  ClaimResult paid = Claim(2);
  EXPECT_EQ(paid.outcome, Outcome::Paid);
  EXPECT_EQ(paid.gold, 60);
  EXPECT_EQ(paid.goldsBefore, 40);
  EXPECT_EQ(paid.goldsAfter, 100);
  EXPECT_FALSE(paid.crown);
  // Sent again, even with another place: nothing more, and the first payment as the answer.
  for (int64_t position : {2, 1}) {
    ClaimResult again = Claim(position);
    EXPECT_EQ(again.outcome, Outcome::AlreadyPaid);
    EXPECT_EQ(again.goldsBefore, 40);
    EXPECT_EQ(again.goldsAfter, 100);
    EXPECT_EQ(again.startId, paid.startId);
  }
  EXPECT_EQ(Gold(), 100);
  EXPECT_EQ(Crowns(), 0);
}

TEST_P(MatchStoreTest, EachPlaceAndMapModePaysItsSettingAndOnlyANormalWinCountsACrown) {
  struct Case {
    int64_t position;
    bool claimCustom;
    bool startCustom;
    int64_t gold;
    bool crown;
  };
  // The custom flag on either side is enough for the custom amounts: first place pays 20 when just
  // the claim or just the start says custom. The crown needs first place with both flags false.
  const Case cases[] = {
      {1, false, false, 100, true}, {2, false, false, 60, false}, {3, false, false, 30, false},
      {1, true, false, 20, false},  {1, false, true, 20, false},  {3, true, true, 6, false},
  };
  int64_t now = kNow;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position " << c.position << " custom " << c.claimCustom
                                      << "/" << c.startCustom);
    int64_t gold = Gold();
    int64_t crowns = Crowns();
    store_->Matches().RecordStart(account_, 3, c.startCustom, now);
    ClaimResult paid = Claim(c.position, c.claimCustom, now + 60);
    EXPECT_EQ(paid.outcome, Outcome::Paid);
    EXPECT_EQ(paid.gold, c.gold);
    EXPECT_EQ(paid.crown, c.crown);
    EXPECT_EQ(Gold(), gold + c.gold);
    EXPECT_EQ(Crowns(), crowns + (c.crown ? 1 : 0));
    // Moving on 600 seconds gives each case a newer start than the one before, so the claim 60
    // seconds after it can't meet a start that is already paid.
    now += 600;
  }
}

TEST_P(MatchStoreTest, NoStartNoStartInTheWindowOrAPlaceOffThePodiumPaysNothing) {
  EXPECT_EQ(Claim(1).outcome, Outcome::NoStartedMatch);
  // This start is 3601 seconds old at the time of the claim, one second past the window of 3600.
  store_->Matches().RecordStart(account_, 5, false, kNow - rules_.claimWindowSeconds - 1);
  EXPECT_EQ(Claim(1).outcome, Outcome::NoStartedMatch);
  // A start that could be paid is needed here, so that the refusals below come from the place and
  // not from a missing match.
  store_->Matches().RecordStart(account_, 5, false, kNow);
  for (int64_t position : {0, 4, -1, 20}) {
    EXPECT_EQ(Claim(position).outcome, Outcome::InvalidPosition) << position;
  }
  EXPECT_EQ(Gold(), 0);
  EXPECT_FALSE(store_->Matches().Starts(account_).back().paid);
}

TEST_P(MatchStoreTest, AClaimPaysTheLatestStartSoAnOlderUnpaidStartIsNotPaidLater) {
  store_->Matches().RecordStart(account_, 5, false, kNow - 100);  // left without a claim
  int64_t latest = store_->Matches().RecordStart(account_, 5, false, kNow - 50);
  EXPECT_EQ(Claim(1).startId, latest);
  // The second claim meets the paid latest start and stops there. Falling back to the unpaid start
  // at kNow - 100 would pay another 100.
  EXPECT_EQ(Claim(1).outcome, Outcome::AlreadyPaid);
  EXPECT_EQ(Gold(), 100);
  // A new match pays again.
  store_->Matches().RecordStart(account_, 5, false, kNow + 10);
  EXPECT_EQ(Claim(3, false, kNow + 20).outcome, Outcome::Paid);
  EXPECT_EQ(Gold(), 130);
}

TEST_P(MatchStoreTest, ABalanceAtItsLimitRefusesThePaymentAndLeavesTheStartUnpaid) {
  // Just 10 more would fit, while first place pays 100. The payment is refused whole, not cut down
  // to 10, and the crown, the paid mark and the balance event must all be absent with it.
  store_->Balances().Apply({account_, Currency::GoldCoin, BalanceStore::kMaxBalance - 10, "g"}, 1);
  store_->Matches().RecordStart(account_, 5, false, kNow);
  EXPECT_EQ(Claim(1).outcome, Outcome::BalanceLimit);
  EXPECT_EQ(Gold(), BalanceStore::kMaxBalance - 10);
  EXPECT_EQ(Crowns(), 0);
  EXPECT_FALSE(store_->Matches().Starts(account_).back().paid);
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM balance_events WHERE event_key LIKE 'match:%'"),
            "0");
}

TEST_P(MatchStoreTest, ClaimsRacingOnSeparateConnectionsPayOnce) {
  auto second = OpenStore(db_->Location());
  store_->Matches().RecordStart(account_, 5, false, kNow);
  constexpr int kThreads = 16;
  // The latch holds the threads until all 16 have arrived, so that the claims overlap. Its count
  // must equal the number of threads, or they would wait forever.
  std::latch go(kThreads);
  std::atomic<int> paid = 0;
  std::atomic<int> replayed = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Store& store = i % 2 ? *second : *store_;
      go.arrive_and_wait();
      ClaimResult result = store.Matches().ClaimReward({account_, 1, false}, rules_, kNow);
      if (result.outcome == Outcome::Paid) ++paid;
      // A losing claim counts as a replay only if it already sees the finished payment: the
      // account began at 0, so the balance after it is 100. With one payment, 15 replays must
      // remain.
      if (result.outcome == Outcome::AlreadyPaid && result.goldsAfter == 100) ++replayed;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(paid.load(), 1);
  EXPECT_EQ(replayed.load(), kThreads - 1);
  EXPECT_EQ(Gold(), 100);
  EXPECT_EQ(Crowns(), 1);
}

TEST_P(MatchStoreTest, AnEndIsTiedToTheOpenStartOrToNoneOutsideTheWindow) {
  // No start exists yet, so this end is kept with start id 0. The second one comes 190 seconds
  // after its start, inside the 3600 given, and takes that start's id.
  store_->Matches().RecordEnd(account_, 0, true, kNow, 3600);
  int64_t start = store_->Matches().RecordStart(account_, 5, false, kNow + 10);
  store_->Matches().RecordEnd(account_, 2, false, kNow + 200, 3600);
  auto ends = store_->Matches().Ends(account_);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].startId, 0);
  EXPECT_TRUE(ends[0].canceled);
  EXPECT_EQ(ends[1].startId, start);
  EXPECT_EQ(ends[1].position, 2);
  EXPECT_FALSE(ends[1].canceled);
}

// The name function gives each engine its own test suffix; gtest requires these names to be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, MatchStoreTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
