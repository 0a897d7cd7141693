// The load tool in processes of its own against the real room program, briefly: its figures add
// up (every via-server call reached its whole room, the processes' shares were summed, the
// server's and the generator's CPU were read). No timing is judged here.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/e2e/ChildProcess.h"

namespace net {
namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> out;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    auto eq = word.find('=');
    if (eq != std::string::npos) out[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return out;
}

struct Figures {
  int exit = -1;
  std::map<std::string, std::string> fields;
  std::string output;
};

// Starts the room program with `serverArgs`, loads it with `loadArgs`, stops both.
Figures LoadOnce(const std::vector<std::string>& serverArgs,
                 const std::vector<std::string>& loadArgs, int listening) {
  Figures figures;
  std::vector<std::string> args = {PARTYRUN_ROOMS_BIN, "--bind", "127.0.0.1", "--metrics-port",
                                   "-1"};
  args.insert(args.end(), serverArgs.begin(), serverArgs.end());
  e2e::ChildProcess server(args);
  if (!server.Started()) return figures;
  int port = 0;
  for (int seen = 0; seen < listening;) {
    auto line = server.WaitFor(
        [](const std::string& l) { return l.find("listening on 127.0.0.1:") != std::string::npos; },
        10s);
    if (!line) {
      figures.output = server.Output();
      return figures;
    }
    // The first listener is the address clients know (the front end when there are shards).
    if (seen++ == 0 || line->find("front end") != std::string::npos) {
      port = std::stoi(line->substr(line->find("127.0.0.1:") + 10));
    }
  }
  std::vector<std::string> load = {PARTYRUN_ROOMS_LOAD_BIN,
                                   "--port",
                                   std::to_string(port),
                                   "--server-pid",
                                   std::to_string(server.pid()),
                                   "--seconds",
                                   "1"};
  load.insert(load.end(), loadArgs.begin(), loadArgs.end());
  e2e::ChildProcess generator(load);
  auto summary =
      generator.WaitFor([](const std::string& l) { return l.rfind("rooms=", 0) == 0; }, 60s);
  if (summary) figures.fields = Fields(*summary);
  generator.WaitFor([](const std::string&) { return false; }, 5s);  // to the end of its output
  figures.exit = generator.Stop(SIGTERM);
  figures.output = generator.Output() + server.Output();
  server.Stop(SIGTERM);
  return figures;
}

uint64_t Get(const Figures& f, const std::string& key) {
  auto it = f.fields.find(key);
  return it == f.fields.end() ? 0 : std::stoull(it->second);
}

double GetDouble(const Figures& f, const std::string& key) {
  auto it = f.fields.find(key);
  return it == f.fields.end() ? -1 : std::stod(it->second);
}

void ExpectFiguresAddUp(const Figures& f, uint64_t players, int procs) {
  ASSERT_FALSE(f.fields.empty()) << f.output;
  EXPECT_EQ(f.exit, 0) << f.output;
  EXPECT_EQ(Get(f, "clients"), players) << f.output;
  EXPECT_EQ(Get(f, "ready"), players) << f.output;
  EXPECT_EQ(Get(f, "lost"), 0u) << f.output;
  EXPECT_EQ(Get(f, "load_procs"), static_cast<uint64_t>(procs));
  uint64_t rpc = Get(f, "rpc_sent"), stream = Get(f, "stream_sent");
  EXPECT_GT(rpc, 0u);
  EXPECT_GT(stream, 0u);
  EXPECT_EQ(Get(f, "sent"), rpc + stream);
  // Rooms of 20: a call reaches all twenty, a stream message the other nineteen (unreliable, so
  // loopback may drop a few, never most).
  uint64_t rpcDelivered = Get(f, "rpc_delivered"), streamDelivered = Get(f, "stream_delivered");
  EXPECT_EQ(rpcDelivered, 20 * rpc) << f.output;
  EXPECT_LE(streamDelivered, 19 * stream) << f.output;
  EXPECT_GE(streamDelivered, 19 * stream * 9 / 10) << f.output;
  EXPECT_EQ(Get(f, "delivered"), rpcDelivered + streamDelivered) << f.output;
  EXPECT_GT(GetDouble(f, "p99_ms"), 0.0);
  EXPECT_GE(GetDouble(f, "p99_ms"), GetDouble(f, "p50_ms"));
  EXPECT_GT(GetDouble(f, "server_cpu_s"), 0.0) << f.output;
  EXPECT_GT(GetDouble(f, "load_cpu_s"), 0.0) << f.output;
  EXPECT_GT(GetDouble(f, "server_rss_ready_kb"), 0.0) << f.output;
}

TEST(LoadProcesses, OneRelayLoadedFromSeveralProcesses) {
  Figures f = LoadOnce({"--port", "0"}, {"--rooms", "3", "--procs", "2", "--threads", "2"}, 1);
  ExpectFiguresAddUp(f, 60, 2);
}

TEST(LoadProcesses, ShardsBehindAFrontEnd) {
  Figures f = LoadOnce({"--port", "0", "--shards", "2"},
                       {"--rooms", "4", "--procs", "3", "--threads", "3"}, 3);
  ExpectFiguresAddUp(f, 80, 3);
}

TEST(LoadProcesses, NeedsASeparateServer) {
  e2e::ChildProcess generator({PARTYRUN_ROOMS_LOAD_BIN, "--procs", "2", "--rooms", "1"});
  generator.WaitFor([](const std::string&) { return false; }, 5s);
  EXPECT_EQ(generator.Stop(SIGTERM), 2) << generator.Output();
  EXPECT_NE(generator.Output().find("--procs needs --port"), std::string::npos);
}

}  // namespace
}  // namespace net
