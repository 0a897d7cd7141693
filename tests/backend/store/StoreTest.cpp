/*
 * Checks the store's basic promises on both database engines: opening and reopening, accounts,
 * sessions, map reports and play time. Each test gets a database of its own with a store already
 * open on it, writes through the store with times it chooses, and reads back through the store or
 * by direct SQL. No test waits for a real clock, so limits such as expiry can be tried to the
 * exact second. The tests that start threads join them before they read any result.
 */
#include "backend/store/Store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "backend/store/Migrations.h"
#include "backend/store/OpenStore.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;

class StoreTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    store_ = OpenStore(db_->Location());
  }

  // Returns a value, so it can't use the ASSERT macros, which need a void function. A failed
  // creation is reported as a test failure and gives id 0.
  int64_t NewUser(const std::string& name) {
    auto id = store_->Users().Create(name, name + "@example.org", "$argon2id$hash", 1000);
    EXPECT_TRUE(id);
    return id.value_or(0);
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Store> store_;
};

TEST_P(StoreTest, MigratesFromEmptyAndRerunsWithoutChange) {
  EXPECT_EQ(store_->SchemaVersion(), LatestSchemaVersion());
  int64_t id = NewUser("keeper");
  store_->MapReports().RecordPlay(id, "Map A", 5);
  // The first store is closed before the second is opened, as in a real restart. The recorded play
  // shows that the rerun kept the data and not just the tables.
  store_.reset();

  store_ = OpenStore(db_->Location());  // the second start finds everything applied
  EXPECT_EQ(store_->SchemaVersion(), LatestSchemaVersion());
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM schema_migrations"),
            std::to_string(AllMigrations().size()));
  ASSERT_TRUE(store_->Users().FindByName("keeper"));
  EXPECT_EQ(store_->MapReports().Plays(id).size(), 1u);
}

TEST_P(StoreTest, RefusesASchemaNewerThanItKnows) {
  store_.reset();
  // The table is there because SetUp has already opened a store once. Version 9999 lies beyond the
  // known steps, and opening must throw instead of working on a schema it doesn't understand.
  db_->Exec("INSERT INTO schema_migrations (version, name) VALUES (9999, 'from the future')");
  EXPECT_THROW(OpenStore(db_->Location()), StoreError);
}

TEST_P(StoreTest, UserNamesAreUniqueWithoutRegardToCase) {
  int64_t id = NewUser("Runner");
  EXPECT_FALSE(store_->Users().Create("rUNNER", "", "h", 1));
  auto found = store_->Users().FindByName("RUNNER");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, id);
  EXPECT_EQ(found->username, "Runner");
  EXPECT_EQ(found->email, "Runner@example.org");
  EXPECT_FALSE(store_->Users().FindById(id + 1000));
}

TEST_P(StoreTest, TextWithSqlMetacharactersIsStoredAsItStands) {
  // The hex escapes write two-byte UTF-8 letters; each ends at the t or the space after it, as
  // neither is a hex digit. The % and _ would act as wildcards if a name were ever looked up with
  // LIKE.
  const std::string names[] = {"x'; DROP TABLE users; --", "a\"b\\c%_", "\xc3\xa9t\xc3\xa9 ok",
                               "Robert'); DELETE FROM sessions;--"};
  for (const auto& name : names) {
    int64_t id = NewUser(name);
    store_->MapReports().RecordPlay(id, name, 7);
    auto found = store_->Users().FindByName(name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->username, name);
    ASSERT_EQ(store_->MapReports().Plays(id).size(), 1u);
    EXPECT_EQ(store_->MapReports().Plays(id)[0].mapName, name);
  }
  // One row for each name shows that none of the texts ran as SQL or removed an earlier account.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM users"), "4");
}

TEST_P(StoreTest, SessionsExpireAndCanBeDeleted) {
  int64_t id = NewUser("sessioned");
  store_->Sessions().Create("hash-1", id, "session", 100, 200);
  auto session = store_->Sessions().Find("hash-1", 199);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->userId, id);
  EXPECT_EQ(session->kind, "session");
  // The end of a session is exclusive: with an expiry of 200 it is found at 199 and gone at 200.
  // FindUser below has to keep the same limit.
  EXPECT_FALSE(store_->Sessions().Find("hash-1", 200));
  EXPECT_FALSE(store_->Sessions().Find("hash-2", 150));
  auto user = store_->Sessions().FindUser("hash-1", 150);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->username, "sessioned");
  EXPECT_FALSE(store_->Sessions().FindUser("hash-1", 200));
  store_->Sessions().Delete("hash-1");
  // Time 150 is within the session's life, so only the deletion can explain its absence.
  EXPECT_FALSE(store_->Sessions().Find("hash-1", 150));
}

TEST_P(StoreTest, MapReportsAreKeptPerAccountInOrder) {
  int64_t a = NewUser("a");
  int64_t b = NewUser("b");
  store_->MapReports().RecordFinish(a, "Hills", 2, 10);
  store_->MapReports().RecordFinish(a, "Hills", 0, 11);
  store_->MapReports().RecordFinish(b, "Lake", 1, 12);
  auto finishes = store_->MapReports().Finishes(a);
  ASSERT_EQ(finishes.size(), 2u);
  // The results 2 and then 0 come back in the order they were recorded; sorting by result would
  // swap them. A result of 0 is valid.
  EXPECT_EQ(finishes[0].result, 2);
  EXPECT_EQ(finishes[1].result, 0);
  EXPECT_EQ(finishes[1].finishedAt, 11);
  EXPECT_EQ(store_->MapReports().Finishes(b).size(), 1u);
  EXPECT_TRUE(store_->MapReports().Plays(a).empty());
}

TEST_P(StoreTest, NegativeResultIsRefusedByTheSchemaToo) {
  int64_t a = NewUser("neg");
  // The schema's CHECK (result >= 0) refuses the row, and the failure reaches the caller as a
  // StoreError with nothing stored.
  EXPECT_THROW(store_->MapReports().RecordFinish(a, "Hills", -1, 10), StoreError);
  EXPECT_TRUE(store_->MapReports().Finishes(a).empty());
}

TEST_P(StoreTest, PlayMinutesCountOncePerInterval) {
  int64_t id = NewUser("timer");
  EXPECT_TRUE(store_->PlayTime().RecordMinute(id, 1000, 50));
  // At 1049 just 49 of the 50 seconds have passed. The refused report must not move the time of
  // the last one: if it did, the report at 1050 would come 1 second after it and be refused as
  // well.
  EXPECT_FALSE(store_->PlayTime().RecordMinute(id, 1049, 50));
  EXPECT_TRUE(store_->PlayTime().RecordMinute(id, 1050, 50));
  auto record = store_->PlayTime().Get(id);
  EXPECT_EQ(record.minutes, 2);
  EXPECT_EQ(record.lastReportAt, 1050);
  // An account without a record reads as zero minutes.
  EXPECT_EQ(store_->PlayTime().Get(id + 99).minutes, 0);
}

TEST_P(StoreTest, RacingPlayTimeReportsCountOnce) {
  int64_t id = NewUser("racer");
  // All eight threads report the same second for an account that has no record yet, so the race is
  // over creating the first one. The counter is atomic because the threads share it.
  std::atomic<int> counted = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (store_->PlayTime().RecordMinute(id, 5000, 50)) ++counted;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counted.load(), 1);
  EXPECT_EQ(store_->PlayTime().Get(id).minutes, 1);
}

TEST_P(StoreTest, ConcurrentWritesAreAllKept) {
  int64_t id = NewUser("busy");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // The numbers never meet: thread 0 writes 0 to 24, thread 1 writes 100 to 124, and so on up
      // to 724. A lost write therefore leaves the set below 8 * 25 = 200.
      for (int i = 0; i < 25; ++i) store_->MapReports().RecordFinish(id, "Hills", t * 100 + i, 1);
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int64_t> results;
  for (const auto& finish : store_->MapReports().Finishes(id)) results.insert(finish.result);
  EXPECT_EQ(results.size(), 200u);
}

TEST(OpenStore, MakesTheFolderOfASqliteFileAndRefusesNoLocation) {
  std::string reason;
  auto db = TestDatabase::Create(DatabaseKind::Sqlite, reason);
  ASSERT_TRUE(db) << reason;
  // The test database is used here just for its folder. None of the three folders below it exists
  // yet, so opening has to create them all before SQLite can create the file.
  std::string file = db->Folder() + "/not/yet/there/backend.db";
  auto store = OpenStore(file);
  EXPECT_EQ(store->SchemaVersion(), LatestSchemaVersion());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(IsPostgresUrl(file));
  EXPECT_TRUE(IsPostgresUrl("postgresql://u@h/db"));
  EXPECT_THROW(OpenStore(""), StoreError);
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
