/*
 * Checks a key-value store kept in a JSON file, mostly by writing through one Store and reading
 * the result through another opened on the same path. Each test gets a fresh fixture, so no test
 * sees the directory or file of another. Inner blocks matter here: they end one store's life,
 * which also writes what was not saved, before the next one opens the file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Log.h"
#include "engine/core/Store.h"
#include "tests/support/TempDir.h"

namespace {

using engine::Store;

struct StoreFixture : ::testing::Test {
  testing_support::TempDir dir;
  engine::Log log{engine::Log::Options{"store-test", false, ""}};
  // Built from dir, so dir must stay declared above it.
  std::filesystem::path file = dir.path() / "store.json";
};

using StoreTest = StoreFixture;

TEST_F(StoreTest, RoundTripsEveryTypeAcrossReopen) {
  {
    Store store(file, log);
    store.SetString("Region", "eu");
    store.SetString("Unicode", "naïve ✓");
    store.SetInt("CrownDataValue", 7);
    store.SetFloat("Volume", 0.25f);
    store.SetInt("Gone", 1);
    store.DeleteKey("Gone");
    ASSERT_TRUE(store.Save());
  }
  Store store(file, log);
  EXPECT_EQ(store.GetString("Region"), "eu");
  EXPECT_EQ(store.GetString("Unicode"), "naïve ✓");
  EXPECT_EQ(store.GetInt("CrownDataValue"), 7);
  EXPECT_FLOAT_EQ(store.GetFloat("Volume"), 0.25f);
  EXPECT_FALSE(store.HasKey("Gone"));
  // A key of another type reads as the fallback, never as a converted value.
  EXPECT_EQ(store.GetInt("Region", -1), -1);
  EXPECT_EQ(store.GetString("CrownDataValue", "none"), "none");
}

TEST_F(StoreTest, ACrashBetweenWriteAndRenameLeavesTheOldFileIntact) {
  {
    Store store(file, log);
    store.SetString("Session", "old");
    ASSERT_TRUE(store.Save());
  }
  Store store(file, log);
  store.SetString("Session", "new");
  // The throw leaves Save before the rename, so the disk still holds "old" while this store keeps
  // "new" in memory for the second Save.
  store.beforeRename = [] { throw std::runtime_error("power cut"); };
  EXPECT_THROW(store.Save(), std::runtime_error);
  Store reopened(file, log);
  EXPECT_EQ(reopened.GetString("Session"), "old");
  store.beforeRename = nullptr;
  ASSERT_TRUE(store.Save());
  Store later(file, log);
  EXPECT_EQ(later.GetString("Session"), "new");
}

TEST_F(StoreTest, ACorruptFileIsReportedAndMovedAsideNotOverwritten) {
  // The temporary stream closes at the end of the statement, so the cut-off JSON is on disk before
  // a store opens it.
  std::ofstream(file) << "{\"values\": {\"a\": ";
  engine::LogCapture capture(log);
  {
    Store store(file, log);
    EXPECT_FALSE(store.HasKey("a"));
    store.SetInt("fresh", 1);
    ASSERT_TRUE(store.Save());
  }
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "is damaged"));
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().find("store.json.corrupt-") == 0) {
      ++aside;
      std::ifstream in(entry.path());
      std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text, "{\"values\": {\"a\": ");
    }
  }
  EXPECT_EQ(aside, 1);
}

TEST_F(StoreTest, AStoreWithoutAFileWritesNothing) {
  auto before = std::filesystem::current_path();
  // The working directory moves into the empty temporary one, so a file written under a relative
  // name would be found by the last check.
  std::filesystem::current_path(dir.path());
  {
    Store store("", log);
    store.SetInt("k", 1);
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(store.GetInt("k"), 1);
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(StoreTest, UnsavedChangesAreWrittenWhenTheStoreCloses) {
  { Store(file, log).SetInt("k", 3); }
  // The temporary store above died without a call to Save, so the 3 can only come from its
  // closing.
  EXPECT_EQ(Store(file, log).GetInt("k"), 3);
}

}  // namespace
