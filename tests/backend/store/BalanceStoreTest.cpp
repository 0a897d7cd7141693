/*
 * Puts currency changes through the store on SQLite and PostgreSQL and checks that each keyed
 * event takes effect once and that balances stay between zero and the maximum. A change names an
 * account, a currency, an amount and a key; its result carries an outcome and the balance that
 * holds afterwards. Tests in one thread use the fixture's account through Apply. The racing tests
 * go through Race, which opens a second store on the same database so that the database has to
 * settle the conflicts.
 */
#include "backend/store/BalanceStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "backend/store/OpenStore.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;
using Outcome = BalanceResult::Outcome;

class BalanceStoreTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    store_ = OpenStore(db_->Location());
    // The account is made without opening balances, so every currency starts at 0. The result is
    // dereferenced at once, so this creation has to succeed.
    account_ = *store_->Users().Create("payee", "", "h", 1);
  }

  // The time is fixed at 10 for every change, so what separates a new event from a replay is the
  // key.
  BalanceResult Apply(Currency currency, int64_t delta, const std::string& key) {
    return store_->Balances().Apply({account_, currency, delta, key}, 10);
  }

  // Runs `attempt(i)` on `threads` threads at once, alternating between two stores, so the
  // attempts arrive on separate connections like two servers' would.
  std::map<Outcome, int> Race(int threads,
                              const std::function<BalanceResult(Store&, int)>& attempt) {
    // Declared before the threads and destroyed after they are joined, so the odd-numbered
    // attempts never outlive their store.
    auto second = OpenStore(db_->Location());
    std::latch start(threads);
    std::mutex mutex;
    std::map<Outcome, int> outcomes;
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
      running.emplace_back([&, i] {
        Store& store = i % 2 == 0 ? *store_ : *second;
        start.arrive_and_wait();
        BalanceResult result = attempt(store, i);
        // Taken only after the attempt has finished, so the lock guards the map without putting
        // the attempts in sequence.
        std::lock_guard lock(mutex);
        ++outcomes[result.outcome];
      });
    }
    for (auto& thread : running) thread.join();
    return outcomes;
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Store> store_;
  int64_t account_ = 0;
};

TEST_P(BalanceStoreTest, AnEventPaysOnceAndAReplayReportsItWasApplied) {
  auto first = Apply(Currency::Crown, 5, "round:1:winner");
  EXPECT_EQ(first.outcome, Outcome::Applied);
  EXPECT_EQ(first.balance, 5);
  // The replay reports 5 and not 10: the amount is not added again, and the caller still learns
  // the current balance.
  auto replay = Apply(Currency::Crown, 5, "round:1:winner");
  EXPECT_EQ(replay.outcome, Outcome::AlreadyApplied);
  EXPECT_EQ(replay.balance, 5);
  EXPECT_EQ(Apply(Currency::Crown, 2, "round:2:winner").balance, 7);

  // The three balances are apart; one never changed reads 0.
  EXPECT_EQ(Apply(Currency::ZumCoin, 100, "purchase:pack:1").balance, 100);
  AccountBalances all = store_->Balances().GetAll(account_);
  EXPECT_EQ(all.crown, 7);
  EXPECT_EQ(all.zumCoin, 100);
  EXPECT_EQ(all.goldCoin, 0);
  EXPECT_EQ(store_->Balances().Get(account_, Currency::GoldCoin), 0);

  // Keys belong to one account: another account's event of the same name pays that account.
  int64_t other = *store_->Users().Create("other", "", "h", 1);
  EXPECT_EQ(store_->Balances().Apply({other, Currency::Crown, 1, "round:1:winner"}, 10).outcome,
            Outcome::Applied);
}

TEST_P(BalanceStoreTest, ABalanceNeverGoesNegativeAndARefusedEventCanComeAgain) {
  Apply(Currency::ZumCoin, 30, "grant:1");
  // 30 - 31 would be -1, so the change is refused and the result shows the untouched 30.
  auto refused = Apply(Currency::ZumCoin, -31, "purchase:Skin_4");
  EXPECT_EQ(refused.outcome, Outcome::Insufficient);
  EXPECT_EQ(refused.balance, 30);
  EXPECT_EQ(Apply(Currency::GoldCoin, -1, "purchase:never-held").outcome, Outcome::Insufficient);
  EXPECT_EQ(store_->Balances().Get(account_, Currency::GoldCoin), 0);

  // Nothing of the refused purchase was kept: with enough coins the same event goes through.
  Apply(Currency::ZumCoin, 1, "grant:2");
  auto bought = Apply(Currency::ZumCoin, -31, "purchase:Skin_4");
  EXPECT_EQ(bought.outcome, Outcome::Applied);
  EXPECT_EQ(bought.balance, 0);
}

TEST_P(BalanceStoreTest, ABalanceStaysWithinWhatTheGameCanHold) {
  // Reaching the maximum exactly is allowed. One more is refused, and the result reports the
  // balance that still stands.
  EXPECT_EQ(Apply(Currency::Crown, BalanceStore::kMaxBalance, "grant:max").outcome,
            Outcome::Applied);
  auto over = Apply(Currency::Crown, 1, "grant:one-more");
  EXPECT_EQ(over.outcome, Outcome::OutOfRange);
  EXPECT_EQ(over.balance, BalanceStore::kMaxBalance);
  // The extremes of int64_t must give an outcome like any other amount. The smallest value counts
  // as out of range, whereas taking 1 from the same empty balance is merely insufficient.
  EXPECT_EQ(Apply(Currency::GoldCoin, std::numeric_limits<int64_t>::min(), "x").outcome,
            Outcome::OutOfRange);
  EXPECT_EQ(Apply(Currency::GoldCoin, std::numeric_limits<int64_t>::max(), "y").outcome,
            Outcome::OutOfRange);
  EXPECT_EQ(store_->Balances().Get(account_, Currency::GoldCoin), 0);
}

TEST_P(BalanceStoreTest, ChangesThatCannotBeKeptAreRefused) {
  // An unknown account, an empty key and a currency outside the enum throw, unlike a refused
  // amount, which comes back as an outcome.
  EXPECT_THROW(store_->Balances().Apply({account_ + 100, Currency::Crown, 1, "k"}, 10), StoreError);
  EXPECT_THROW(Apply(Currency::Crown, 1, ""), StoreError);
  EXPECT_THROW(Apply(static_cast<Currency>(7), 1, "k"), StoreError);
  // The schema holds the rule too, for any write that goes around the store.
  Apply(Currency::Crown, 3, "grant:1");
  // This write bypasses the store, so the database itself must reject it, and the balance of 3
  // must still be there afterwards.
  EXPECT_ANY_THROW(db_->Exec("UPDATE balances SET amount = -1"));
  EXPECT_EQ(store_->Balances().Get(account_, Currency::Crown), 3);
}

TEST_P(BalanceStoreTest, TwoConnectionsPayingOneEventPayItOnce) {
  for (int round = 0; round < 5; ++round) {
    // A new key for each round makes it a new event: five rounds that each pay 10 once add up to
    // 50. In each round the other seven attempts are told it was already applied.
    std::string key = "tournament:" + std::to_string(round) + ":prize";
    auto outcomes = Race(8, [&](Store& store, int) {
      return store.Balances().Apply({account_, Currency::GoldCoin, 10, key}, 10);
    });
    EXPECT_EQ(outcomes[Outcome::Applied], 1) << key;
    EXPECT_EQ(outcomes[Outcome::AlreadyApplied], 7) << key;
  }
  EXPECT_EQ(store_->Balances().Get(account_, Currency::GoldCoin), 50);
}

// Every purchase has its own key, so none is taken for a replay and only the balance can refuse
// it. From 100 coins, three purchases of 30 go through and leave 10, too little for the other
// five.
TEST_P(BalanceStoreTest, PurchasesRacingForTheLastCoinsNeverOverdraw) {
  Apply(Currency::ZumCoin, 100, "grant:1");
  auto outcomes = Race(8, [&](Store& store, int i) {
    return store.Balances().Apply(
        {account_, Currency::ZumCoin, -30, "purchase:" + std::to_string(i)}, 10);
  });
  EXPECT_EQ(outcomes[Outcome::Applied], 3);
  EXPECT_EQ(outcomes[Outcome::Insufficient], 5);
  EXPECT_EQ(store_->Balances().Get(account_, Currency::ZumCoin), 10);
}

INSTANTIATE_TEST_SUITE_P(Databases, BalanceStoreTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
