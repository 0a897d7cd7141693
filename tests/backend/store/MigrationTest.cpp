/*
 * Checks that a database left by the first release can be opened by the current store without
 * losing data. Each test first builds the old tables and rows through a plain connection, then
 * calls OpenStore, which brings the schema forward, and reads the old rows back through the
 * store's own methods. The fixture therefore opens no store itself: doing so would create the
 * current schema before the old one could be laid down.
 */
#include "backend/store/Migrations.h"

#include <gtest/gtest.h>

#include "backend/store/OpenStore.h"
#include "tests/backend/store/ReleasedSchema.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;

class MigrationTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
  }

  // A database as the first release left it: its statements, its record of step 1, and an
  // account with a session, map reports and play time written the way that release wrote them.
  void CreateReleasedDatabase() {
    // The statements are run in the order a real database would have met them. The record of step
    // 1 matters: without it the step would count as not applied, and its CREATE TABLE users, which
    // has no IF NOT EXISTS, would fail on the table already there.
    bool sqlite = GetParam() == DatabaseKind::Sqlite;
    OpenDatabase(db_->Location())->Run([&](Connection& c) {
      c.RunScript(sqlite ? testing::kReleasedSqliteMigrations
                         : testing::kReleasedPostgresMigrations);
      c.RunScript(sqlite ? testing::kReleasedSqliteVersion1 : testing::kReleasedPostgresVersion1);
      c.RunScript(
          "INSERT INTO schema_migrations (version, name) "
          "VALUES (1, 'accounts, sessions, map reports and play time')");
      // The users come first because the rows below refer to user_id 1. The ids are given out by
      // the new table, so Old gets 1 and Older gets 2, and the tests rely on both numbers. Older
      // has an empty email on purpose for the count of accounts without a key.
      c.RunScript(
          "INSERT INTO users (username, username_key, email, password_hash, created_at) "
          "VALUES ('Old', 'old', 'old@example.org', '$argon2id$old', 100), "
          "('Older', 'older', '', '$argon2id$older', 90)");
      c.RunScript(
          "INSERT INTO sessions (token_hash, user_id, kind, created_at, expires_at) "
          "VALUES ('hash-old', 1, 'remember', 100, 5000)");
      c.RunScript("INSERT INTO map_plays (user_id, map_name, played_at) VALUES (1, 'Hills', 110)");
      c.RunScript(
          "INSERT INTO map_finishes (user_id, map_name, result, finished_at) "
          "VALUES (1, 'Hills', 3, 120)");
      c.RunScript("INSERT INTO play_time (user_id, minutes, last_report_at) VALUES (1, 42, 130)");
    });
  }

  std::unique_ptr<TestDatabase> db_;
};

TEST_P(MigrationTest, AReleasedDatabaseMovesForwardWithEverythingInIt) {
  CreateReleasedDatabase();
  auto store = OpenStore(db_->Location());
  EXPECT_EQ(store->SchemaVersion(), LatestSchemaVersion());
  // One row per known step shows that the steps after the first were recorded and that step 1 was
  // not recorded twice.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM schema_migrations"),
            std::to_string(AllMigrations().size()));

  // The lookup in capitals works through the old username_key, while the name comes back as it was
  // first written.
  auto old = store->Users().FindByName("OLD");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->id, 1);
  EXPECT_EQ(old->email, "old@example.org");
  EXPECT_EQ(old->passwordHash, "$argon2id$old");
  EXPECT_EQ(old->createdAt, 100);
  auto session = store->Sessions().FindUser("hash-old", 200);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->username, "Old");
  ASSERT_EQ(store->MapReports().Plays(1).size(), 1u);
  ASSERT_EQ(store->MapReports().Finishes(1).size(), 1u);
  EXPECT_EQ(store->MapReports().Finishes(1)[0].result, 3);
  EXPECT_EQ(store->PlayTime().Get(1).minutes, 42);

  // New rows carry on after the old ones, and the new tables work on the old accounts.
  auto fresh = store->Users().Create("old", "", "h", 300);
  EXPECT_FALSE(fresh) << "the old name is still taken";
  fresh = store->Users().Create("New", "", "h", 300);
  ASSERT_TRUE(fresh);
  // Ids 1 and 2 are taken. A refused insert can use up a sequence number in PostgreSQL, so the
  // check asks for more than 2 and not for exactly 3.
  EXPECT_GT(*fresh, 2);
  auto paid = store->Balances().Apply({1, Currency::GoldCoin, 25, "migrated:welcome"}, 300);
  EXPECT_EQ(paid.outcome, BalanceResult::Outcome::Applied);
  EXPECT_EQ(store->Balances().GetAll(1).goldCoin, 25);
}

TEST_P(MigrationTest, OldAccountsGetEmailKeysUnlessTheirAddressesClash) {
  CreateReleasedDatabase();
  // These rows must go in before OpenStore, because the email keys of old accounts are filled in
  // while the schema moves forward. The two addresses are different as text but equal once case is
  // ignored, and the old schema has no rule against that.
  OpenDatabase(db_->Location())->Run([](Connection& c) {
    c.RunScript(
        "INSERT INTO users (username, username_key, email, password_hash, created_at) "
        "VALUES ('Twin', 'twin', 'Twin@Example.org', 'h', 1), "
        "('Twin2', 'twin2', 'twin@example.ORG', 'h', 2)");
  });
  auto store = OpenStore(db_->Location());
  auto old = store->Users().FindByEmail("OLD@example.org");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->username, "Old");
  EXPECT_FALSE(old->banned);
  // Two accounts whose addresses differ only in case keep them, but neither can be found by
  // it, and a new account may not take it.
  EXPECT_FALSE(store->Users().FindByEmail("twin@example.org"));
  // The three are Older, which has no address, and the two twins. Old is the one account of the
  // four that has a key.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM users WHERE email_key = ''"), "3");
  // The name Third is free and the address is the one Old holds, so the refusal can come only from
  // the email.
  NewAccount account{"Third", "old@example.org", "h", "", {}, {}};
  EXPECT_EQ(store->Users().CreateAccount(account, 5).outcome,
            CreateAccountResult::Outcome::EmailTaken);
  // Old accounts read with the default equipped items and nothing owned.
  store->Sessions().Create("s-old", 1, "session", 100, 5000);
  auto profile = store->Profiles().ProfileOf({"s-old", ""}, 200);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->equipped.skin, "6");
  EXPECT_TRUE(profile->items.empty());
}

TEST_P(MigrationTest, EachStepIsAppliedOnceAcrossRestarts) {
  CreateReleasedDatabase();
  // The first open applies the later steps and is closed again at once. The second must find them
  // recorded and leave both the steps and the two accounts as they are.
  OpenStore(db_->Location()).reset();
  auto store = OpenStore(db_->Location());
  EXPECT_EQ(store->SchemaVersion(), LatestSchemaVersion());
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM schema_migrations"),
            std::to_string(AllMigrations().size()));
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM users"), "2");
}

INSTANTIATE_TEST_SUITE_P(Databases, MigrationTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
