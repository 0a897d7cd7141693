/*
 * Checks the two text rewrites that let one piece of SQL serve both engines. Statement turns the
 * placeholders of a query into the engine's own form, and Schema fills the words in braces in a
 * migration's text. Both are pure text comparisons, so no database is opened. The last test guards
 * the numbering of the migration list that the schema rewrite is fed from.
 */
#include "backend/store/Dialect.h"

#include <gtest/gtest.h>

#include "backend/store/Migrations.h"
#include "backend/store/StoreError.h"
#include "tests/backend/store/ReleasedSchema.h"

namespace backend {
namespace {

struct PlaceholderCase {
  const char* written;
  const char* sqlite;
};

// Postgres takes the written form as its own, so each case is also run there to show that the text
// comes back unchanged. The quoted cases keep $1 because it is data inside a literal or an
// identifier; the doubled quote in 'it''s $1' must not end the literal early. A $ with no digits
// after it is left alone.
class SqlitePlaceholders : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(SqlitePlaceholders, BecomeNumberedQuestionMarksOutsideQuotes) {
  EXPECT_EQ(Dialect(Engine::Sqlite).Statement(GetParam().written), GetParam().sqlite);
  EXPECT_EQ(Dialect(Engine::Postgres).Statement(GetParam().written), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlitePlaceholders,
    ::testing::Values(
        PlaceholderCase{"SELECT a FROM t WHERE b = $1", "SELECT a FROM t WHERE b = ?1"},
        PlaceholderCase{"VALUES ($10, $2, $10)", "VALUES (?10, ?2, ?10)"},
        PlaceholderCase{"SELECT '$1', \"$2\" FROM t WHERE c = $3",
                        "SELECT '$1', \"$2\" FROM t WHERE c = ?3"},
        PlaceholderCase{"SELECT 'it''s $1' WHERE x = $1", "SELECT 'it''s $1' WHERE x = ?1"},
        PlaceholderCase{"SELECT $ FROM t", "SELECT $ FROM t"}));

// Databases made by the first release and databases made now must have the same tables: the
// step written once reads, in each dialect, exactly as the released one did.
TEST(Dialect, TheFirstMigrationReadsAsReleasedInBothEngines) {
  const Migration& first = AllMigrations().front();
  ASSERT_EQ(first.version, 1);
  EXPECT_EQ(Dialect(Engine::Sqlite).Schema(first.sql), testing::kReleasedSqliteVersion1);
  EXPECT_EQ(Dialect(Engine::Postgres).Schema(first.sql), testing::kReleasedPostgresVersion1);
}

TEST(Dialect, SchemaWordsDifferPerEngineAndUnknownOnesAreRefused) {
  const char* text = "a {bigint} b {bool} DEFAULT {false} c {timestamp} DEFAULT {now} {true}";
  EXPECT_EQ(Dialect(Engine::Sqlite).Schema(text),
            "a INTEGER b INTEGER DEFAULT 0 c INTEGER DEFAULT (strftime('%s','now')) 1");
  EXPECT_EQ(Dialect(Engine::Postgres).Schema(text),
            "a BIGINT b BOOLEAN DEFAULT FALSE c TIMESTAMPTZ DEFAULT now() TRUE");
  EXPECT_THROW(Dialect(Engine::Sqlite).Schema("x {serial}"), StoreError);
  // A brace that is never closed is refused too, even though the word after it is a known one.
  EXPECT_THROW(Dialect(Engine::Postgres).Schema("x {bigint"), StoreError);
}

TEST(Migrations, AreNumberedInOrderFromOne) {
  int expected = 1;
  for (const auto& migration : AllMigrations()) EXPECT_EQ(migration.version, expected++);
  // The loop leaves expected one past the last version: after versions 1, 2 and 3 it would be 4,
  // and the latest would have to be 3.
  EXPECT_EQ(LatestSchemaVersion(), expected - 1);
}

}  // namespace
}  // namespace backend
