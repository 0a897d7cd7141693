/*
 * Loads JSON records from a temporary folder and checks path matching, file order and the handling
 * of files that do not fit.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "tests/support/TempDir.h"

namespace {

struct MapRecord {
  std::string mapName;
  int gameMode = 0;
  void DescribeFields(engine::Fields& f) { f("mapName", mapName)("gameMode", gameMode); }
};

TEST(Resources, LoadAllMatchesThePathCaseInsensitivelyInFileNameOrder) {
  testing_support::TempDir dir;
  auto folder = dir.path() / "Data" / "map data";
  std::filesystem::create_directories(folder);
  // b.json is written before a.json so that creation order cannot pass for name order. c.json has
  // a number where a string belongs: it costs one logged error, not the whole load. notes.txt is
  // not a record and is left out.
  std::ofstream(folder / "b.json") << R"({"mapName": "Beta", "gameMode": 1})";
  std::ofstream(folder / "a.json") << R"({"mapName": "Alpha"})";
  std::ofstream(folder / "c.json") << R"({"mapName": 5})";
  std::ofstream(folder / "notes.txt") << "not a record";
  engine::Log log(engine::Log::Options{"res", false, ""});
  engine::LogCapture capture(log);
  engine::Resources resources(dir.path(), log);

  auto maps = resources.LoadAll<MapRecord>("DATA/Map Data");
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].mapName, "Alpha");
  EXPECT_EQ(maps[1].mapName, "Beta");
  EXPECT_EQ(maps[1].gameMode, 1);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "c.json skipped: field \"mapName\""));

  EXPECT_TRUE(resources.LoadAll<MapRecord>("DATA/Other").empty());
  // This path climbs above the resource root, so it yields no folder.
  EXPECT_FALSE(resources.FindFolder("DATA/../..").has_value());
  // Load takes the name without ".json" and ignores case here too.
  auto one = resources.Load<MapRecord>("data/MAP DATA/B");
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->mapName, "Beta");
}

}  // namespace
