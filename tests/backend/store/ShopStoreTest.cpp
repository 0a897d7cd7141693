/*
 * Checks that a purchase grants an item and takes its price as one act, on both database engines.
 * Every test starts from an account with 100 coins, buys through the shop, and then compares the
 * outcomes with the balance and the items owned. The racing tests send their buys through two
 * stores at once, so what protects the balance has to work between connections and not just inside
 * one store.
 */
#include "backend/store/ShopStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <thread>

#include "backend/store/OpenStore.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;
using Outcome = PurchaseResult::Outcome;

class ShopStoreTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    store_ = OpenStore(db_->Location());
    account_ = *store_->Users().Create("buyer", "", "h", 1);
    // The sums in the tests all start from these 100 coins, so a failed opening grant ends the
    // test here instead of showing up later as wrong balances.
    ASSERT_EQ(store_->Balances().Apply({account_, Currency::ZumCoin, 100, "opening"}, 1).outcome,
              BalanceResult::Outcome::Applied);
  }

  // The text argument is made from both numbers, such as Kind0_4, so that no two items share it.
  // The store is passed in because the racing tests buy through a second one.
  PurchaseResult Buy(Store& store, int64_t type, int64_t id, int64_t price) {
    return store.Shop().Buy(account_, {type, id},
                            "Kind" + std::to_string(type) + "_" + std::to_string(id), price, 5);
  }

  int64_t Coins() { return store_->Balances().Get(account_, Currency::ZumCoin); }

  // Runs `buy(store, i)` on `threads` threads at once over two stores, so the buys arrive on
  // separate connections like two servers' would; the outcomes in thread order.
  std::vector<Outcome> Race(int threads, const std::function<PurchaseResult(Store&, int)>& buy) {
    auto second = OpenStore(db_->Location());
    std::latch start(threads);
    // The vector has its full size before any thread starts, and each thread writes just its own
    // element, so no lock is needed.
    std::vector<Outcome> outcomes(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
      running.emplace_back([&, i] {
        Store& store = i % 2 == 0 ? *store_ : *second;
        start.arrive_and_wait();
        outcomes[i] = buy(store, i).outcome;
      });
    }
    // All threads must be joined before the return, since they use the latch, the second store and
    // the outcomes that live in this call.
    for (auto& thread : running) thread.join();
    return outcomes;
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Store> store_;
  int64_t account_ = 0;
};

TEST_P(ShopStoreTest, BuysGrantsAndChargesOnceAndRefusesWhatIsOwnedOrTooDear) {
  PurchaseResult bought = Buy(*store_, 0, 4, 60);
  EXPECT_EQ(bought.outcome, Outcome::Bought);
  EXPECT_EQ(bought.balance, 40);
  EXPECT_EQ(Buy(*store_, 0, 4, 60).outcome, Outcome::Owned);
  // The same id under another type is a different item, so this isn't refused as owned. It costs
  // 41 with 40 left, one coin too many, and must leave the balance and the item list as they were.
  EXPECT_EQ(Buy(*store_, 1, 4, 41).outcome, Outcome::Insufficient);
  EXPECT_EQ(Coins(), 40);
  EXPECT_EQ(store_->Users().Items(account_), (std::vector<OwnedItem>{{0, 4}}));
  // A free item is granted with a change of nothing.
  EXPECT_EQ(Buy(*store_, 2, 9, 0).outcome, Outcome::Bought);
  EXPECT_EQ(Coins(), 40);
}

TEST_P(ShopStoreTest, ConcurrentBuyersOfOneItemBuyItOnceAndPayOnce) {
  // The 15 later buyers could still afford the item, as 70 coins are left after the first buy at
  // 30. They must be turned away as owners.
  auto outcomes = Race(16, [&](Store& store, int) { return Buy(store, 0, 7, 30); });
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Bought), 1);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Owned), 15);
  EXPECT_EQ(Coins(), 70);
}

TEST_P(ShopStoreTest, ConcurrentBuysOfDifferentItemsNeverOverspend) {
  // Each thread buys its own item, so only the balance can stop a buy: 100 covers three at 30 and
  // leaves 10, and the other 13 are refused. Which three succeed is left open.
  auto outcomes = Race(16, [&](Store& store, int i) { return Buy(store, 1, i, 30); });
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Bought), 3);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::Insufficient), 13);
  EXPECT_EQ(Coins(), 10);
  EXPECT_EQ(store_->Users().Items(account_).size(), 3u);
}

TEST_P(ShopStoreTest, SetsAnEquippedFieldOfAnExistingAccountOnly) {
  EXPECT_TRUE(store_->Shop().SetEquipped(account_, EquippedField::Emote, "7,3,5,0"));
  EXPECT_TRUE(store_->Shop().SetEquipped(account_, EquippedField::Accessory, "-1"));
  // No account has this id, so there is nothing to change and the answer is false.
  EXPECT_FALSE(store_->Shop().SetEquipped(account_ + 1000, EquippedField::Skin, "6"));
}

INSTANTIATE_TEST_SUITE_P(Databases, ShopStoreTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
