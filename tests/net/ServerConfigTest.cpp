/*
 * Writes small JSON files into the test temp directory, loads each through LoadServerConfig and
 * checks what comes back. A table of cases shares one test body, which looks either at the
 * settings read or at a piece of the error text. Two plain tests cover the per-peer and per-room
 * bounds and a path that cannot be opened.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "net/server/ServerConfig.h"

namespace net {
namespace {

struct ConfigCase {
  // Used both in the temp file's name and as the generated test's suffix, so it must be unique and
  // hold only characters gtest accepts in a test name.
  const char* name;
  const char* json;
  bool ok;
  // Matched as a substring of the error; not looked at when ok is true.
  const char* errorFragment;
};

class ServerConfigTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ServerConfigTest, ReadsOrNamesTheProblem) {
  const ConfigCase& c = GetParam();
  std::string path = ::testing::TempDir() + "rooms-config-" + c.name + ".json";
  {
    // The inner scope closes the stream, so the text is flushed to disk before LoadServerConfig
    // opens the file.
    std::ofstream out(path);
    out << c.json;
  }
  RoomService::Options service;
  std::string error;
  bool ok = LoadServerConfig(path, service, error);
  const RoomServerRunner::Options& options = service.relay;
  std::remove(path.c_str());
  EXPECT_EQ(ok, c.ok) << error;
  if (c.ok) {
    // These values are those of the "good" case, so another case with ok set would have to carry
    // the same settings.
    EXPECT_EQ(options.port, 6000);
    EXPECT_EQ(options.server.region, "eu");
    EXPECT_EQ(options.server.maxMessagesPerSecond, 50u);
    EXPECT_EQ(service.metrics.port, 9100);
    EXPECT_EQ(service.metrics.bind, "127.0.0.1");
    EXPECT_EQ(service.shards, 4);
    EXPECT_EQ(service.secret, "s3cret");
    EXPECT_EQ(service.advertiseHost, "a.b");
  } else {
    EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ServerConfigTest,
    ::testing::Values(
        ConfigCase{
            "good",
            R"({"port": 6000, "region": "eu", "maxMessagesPerSecond": 50, "metricsPort": 9100,
                       "shards": 4, "shardSecret": "s3cret", "front": "", "advertiseHost": "a.b"})",
            true, ""},
        ConfigCase{"unknown", R"({"regoin": "eu"})", false, "unknown setting 'regoin'"},
        ConfigCase{"badtype", R"({"port": "six"})", false, "bad value for 'port'"},
        ConfigCase{"toolarge", R"({"port": 70000})", false, "out of range"},
        ConfigCase{"negative", R"({"maxPeers": -1})", false, "out of range"},
        ConfigCase{"notjson", "{port", false, "not valid JSON"},
        ConfigCase{"array", "[1]", false, "must be an object"}),
    [](const auto& info) { return info.param.name; });

TEST(ServerConfigFileTest, ReadsThePerPeerAndPerRoomBounds) {
  std::string path = ::testing::TempDir() + "rooms-config-bounds.json";
  {
    std::ofstream out(path);
    out << R"({"maxQueuedBytesPerPeer": 1048576, "maxJoinsPerSecond": 3, "maxJoinBurst": 6,
              "maxPropertyBytesPerRoom": 20000, "sendTickMs": 0, "maxBatchBytes": 1400,
              "minSocketPassMicros": 40})";
  }
  RoomService::Options service;
  std::string error;
  ASSERT_TRUE(LoadServerConfig(path, service, error)) << error;
  const RoomServerRunner::Options& options = service.relay;
  std::remove(path.c_str());
  EXPECT_EQ(options.server.maxQueuedBytesPerPeer, 1048576u);
  EXPECT_EQ(options.server.maxJoinsPerSecond, 3u);
  EXPECT_EQ(options.server.maxJoinBurst, 6u);
  EXPECT_EQ(options.server.maxPropertyBytesPerRoom, 20000u);
  EXPECT_EQ(options.server.sendTickMs, 0u);
  EXPECT_EQ(options.server.maxBatchBytes, 1400u);
  // This one is read from the runner's own options, not from the server settings nested in them
  // like the rest.
  EXPECT_EQ(options.minSocketPassMicros, 40);
}

TEST(ServerConfigFileTest, MissingFileIsAnError) {
  RoomService::Options options;
  std::string error;
  EXPECT_FALSE(LoadServerConfig("/nonexistent/rooms.json", options, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace net
