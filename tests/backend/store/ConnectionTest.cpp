/*
 * Tests the layer beneath the stores on SQLite and PostgreSQL: binding and reading typed values,
 * counting changed rows, reporting errors and rolling back. Each test starts with an empty scratch
 * table, created in SetUp from one schema text that the dialect adapts to the engine. Work reaches
 * a connection only through Database::Run, which passes one to a callback and hands back what the
 * callback returns. The same SQL with numbered placeholders has to behave alike on both engines.
 */
#include "backend/store/Connection.h"

#include <gtest/gtest.h>

#include <limits>

#include "backend/store/OpenStore.h"
#include "backend/store/Transaction.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;

// The connection layer on both engines, on a scratch table of its own.
class ConnectionTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    database_ = OpenDatabase(db_->Location());
    // Schema fills in the type names in braces for the engine in use. The UNIQUE on n is what the
    // duplicate-key and conflict tests rely on.
    database_->Run([](Connection& c) {
      c.RunScript(c.SqlDialect().Schema(
          "CREATE TABLE scratch (id {id}, n {bigint} NOT NULL UNIQUE, flag {bool}, note TEXT)"));
    });
  }

  template <typename Work>
  auto Run(Work&& work) {
    return database_->Run(std::forward<Work>(work));
  }

  int64_t Count() {
    return Run([](Connection& c) { return c.Query("SELECT COUNT(*) FROM scratch")[0].Int(0); });
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Database> database_;
};

TEST_P(ConnectionTest, TypedValuesComeBackAsBound) {
  // The two ends of the 64-bit range would show a value narrowed or turned into floating point on
  // its way through either engine.
  constexpr int64_t kBig = std::numeric_limits<int64_t>::max();
  constexpr int64_t kSmall = std::numeric_limits<int64_t>::min();
  // Holds quotes, a comment marker and both placeholder styles. It comes back unchanged only if it
  // is bound as a value and never becomes part of the SQL.
  const std::string note = "it's $1 ?1 'quoted' \"too\"; --";
  Run([&](Connection& c) {
    auto id = c.Query("INSERT INTO scratch (n, flag, note) VALUES ($1, $2, $3) RETURNING id",
                      {kBig, true, note});
    ASSERT_EQ(id.size(), 1u);
    EXPECT_GT(id[0].Int(0), 0);
    c.Execute("INSERT INTO scratch (n, flag, note) VALUES ($1, $2, $3)", {kSmall, false, nullptr});

    auto rows = c.Query("SELECT n, flag, note FROM scratch ORDER BY n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Int(0), kSmall);
    EXPECT_FALSE(rows[0].Bool(1));
    EXPECT_TRUE(rows[0].IsNull(2));
    EXPECT_EQ(rows[1].Int(0), kBig);
    EXPECT_TRUE(rows[1].Bool(1));
    EXPECT_EQ(rows[1].Text(2), note);

    // A placeholder inside quoted text stays text; one number used twice binds one value.
    auto found =
        c.Query("SELECT note FROM scratch WHERE note <> '$1' AND (n = $1 OR n = $1)", {kBig});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Text(0), note);
  });
}

TEST_P(ConnectionTest, ExecuteCountsTheRowsAWriteChanged) {
  Run([](Connection& c) {
    EXPECT_EQ(c.Execute("INSERT INTO scratch (n) VALUES ($1), ($2), ($3)", {1, 2, 3}), 3);
    // Of the values 1, 2 and 3, two satisfy n >= 2, so the count is 2.
    EXPECT_EQ(c.Execute("UPDATE scratch SET note = $1 WHERE n >= $2", {"x", 2}), 2);
    // A row skipped because of the conflict is not counted, which lets a caller tell an insert
    // that happened from one that was already there.
    EXPECT_EQ(c.Execute("INSERT INTO scratch (n) VALUES ($1) ON CONFLICT (n) DO NOTHING", {1}), 0);
    EXPECT_EQ(c.Execute("DELETE FROM scratch WHERE n = $1", {99}), 0);
  });
}

TEST_P(ConnectionTest, DuplicateKeysAndBadStatementsAreReported) {
  Run([](Connection& c) {
    c.Execute("INSERT INTO scratch (n) VALUES ($1)", {7});
    // A duplicate key has its own exception type, so callers can handle it apart from other
    // failures.
    EXPECT_THROW(c.Execute("INSERT INTO scratch (n) VALUES ($1)", {7}), UniqueViolation);
    // The statement names two placeholders but gets one value. That must be an error and not a
    // silent NULL.
    EXPECT_THROW(c.Execute("INSERT INTO scratch (n, note) VALUES ($1, $2)", {8}), StoreError);
    EXPECT_THROW(c.Query("SELECT nothing FROM nowhere"), StoreError);
    // The connection goes on working after each fault.
    EXPECT_EQ(c.Query("SELECT n FROM scratch")[0].Int(0), 7);
  });
}

TEST_P(ConnectionTest, ATransactionKeepsNothingUnlessCommitted) {
  Run([](Connection& c) {
    try {
      // The second insert throws before Commit is reached, so the transaction is destroyed during
      // unwinding and takes the first insert with it.
      Transaction transaction(c);
      c.Execute("INSERT INTO scratch (n) VALUES ($1)", {1});
      c.Execute("INSERT INTO scratch (n) VALUES ($1)", {1});  // fails: the first goes too
      transaction.Commit();
    } catch (const UniqueViolation&) {
    }
    {
      // Leaving the block without Commit drops the 2, with no error involved.
      Transaction transaction(c);
      c.Execute("INSERT INTO scratch (n) VALUES ($1)", {2});
    }
    // Begins on the same connection after two abandoned transactions, so it also shows that
    // neither was left open.
    Transaction transaction(c);
    c.Execute("INSERT INTO scratch (n) VALUES ($1)", {3});
    transaction.Commit();
  });
  // Read in a separate Run after the writes are over. Only 3 was committed, so the values 1 and 2
  // must be absent.
  auto rows = Run([](Connection& c) { return c.Query("SELECT n FROM scratch"); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Int(0), 3);
  EXPECT_EQ(Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectionTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
