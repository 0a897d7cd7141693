// The real partyrun-rooms program: started on a free port, spoken to over UDP, stopped with
// SIGTERM; its peers must hear "shut down" and the program must exit cleanly.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "net/client/RoomClient.h"
#include "net/server/RoomServerSettings.h"
#include "net/transport/ENetTransport.h"
#include "tests/net/RawENetPeer.h"

namespace net {
namespace {

class RoomsProgram {
 public:
  explicit RoomsProgram(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {
        PARTYRUN_ROOMS_BIN, "--port", "0", "--bind", "127.0.0.1", "--region", "test",
        "--metrics-port",   "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~RoomsProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
  }
  // Reads the log until the line naming the bound port.
  int Port() { return PortAfter("listening on 127.0.0.1:"); }
  // The health and metrics endpoint's port, logged after the relay's.
  int MetricsPort() { return PortAfter("metrics and health on http://127.0.0.1:"); }
  // Reads the log until a line holding `text`; false when the program ended first.
  bool WaitFor(const std::string& text) {
    if (output_.find(text) != std::string::npos) return true;
    char line[512];
    while (out_ && fgets(line, sizeof line, out_)) {
      output_ += line;
      if (std::string(line).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The process dies at once, its sockets closed without a word to anyone.
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exited_ = true;
  }
  int StopAndWait() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    char line[512];
    while (out_ && fgets(line, sizeof line, out_)) output_ += line;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return output_; }
  // A field of /proc/<pid>/status in KiB: "VmRSS:" now, "VmHWM:" the peak so far.
  long StatusKb(const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
  }

 public:
  int PortAfter(const std::string& prefix) { return ReadPortAfter(prefix); }

 private:
  int ReadPortAfter(const std::string& prefix) {
    char line[512];
    while (out_ && fgets(line, sizeof line, out_)) {
      output_ += line;
      std::string text(line);
      auto at = text.find(prefix);
      if (at != std::string::npos) return std::stoi(text.substr(at + prefix.size()));
    }
    return 0;
  }

  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool exited_ = false;
  std::string output_;
};

int64_t Now() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

template <class Pred>
bool Pump(RoomClient& client, Pred pred) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.Service(Now());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(RoomsProgramTest, ServesAndShutsDownOnSigterm) {
  RoomsProgram program;
  int port = program.Port();
  ASSERT_GT(port, 0) << program.Output();
  int metricsPort = program.MetricsPort();
  ASSERT_GT(metricsPort, 0) << program.Output();
  httplib::Client ops("127.0.0.1", metricsPort);
  // Unhealthy ("not running") until the relay's loop has gone round once.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  httplib::Result health = ops.Get("/health");
  while (health && health->status == 503 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    health = ops.Get("/health");
  }
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");

  engine::Log log(engine::Log::Options{"program-test", false, ""});
  std::string error;
  auto transport = ENetTransport::CreateClient({}, &error);
  ASSERT_NE(transport, nullptr) << error;
  RoomClientSettings settings;
  settings.nickname = "A";
  settings.regions = {{"test", "127.0.0.1:" + std::to_string(port)}};
  RoomClient client(*transport, log, settings);
  DisconnectCause cause = DisconnectCause::Count;
  client.Events().disconnected = [&](DisconnectCause c, const std::string&) { cause = c; };
  ASSERT_TRUE(client.Connect("test"));
  ASSERT_TRUE(Pump(client, [&] { return client.IsConnectedAndReady(); }));
  client.CreateRoom("12345", {});
  ASSERT_TRUE(Pump(client, [&] { return client.InRoom(); }));
  // The relay publishes its figures every few milliseconds.
  std::string page;
  ASSERT_TRUE(Pump(client, [&] {
    auto metrics = ops.Get("/metrics");
    page = metrics && metrics->status == 200 ? metrics->body : "";
    return page.find("partyrun_rooms_players{shard=\"0\"} 1\n") != std::string::npos;
  })) << page;
  EXPECT_NE(page.find("partyrun_rooms_rooms{shard=\"0\"} 1\n"), std::string::npos);
  EXPECT_EQ(ops.Get("/metrics")->get_header_value("Content-Type"),
            "text/plain; version=0.0.4; charset=utf-8");

  std::thread stopper([&] { EXPECT_EQ(program.StopAndWait(), 0); });
  EXPECT_TRUE(Pump(client, [&] { return cause != DisconnectCause::Count; }));
  stopper.join();
  EXPECT_EQ(cause, DisconnectCause::ShutDown);
  EXPECT_NE(program.Output().find("room service stopped"), std::string::npos) << program.Output();
}

using testing::RawENetPeer;

bool Connect(RawENetPeer& p, int port, int socketBufferBytes, const std::string& nickname) {
  ENetSettings settings;
  settings.socketBufferBytes = socketBufferBytes;
  std::string error;
  p.transport = ENetTransport::CreateClient(settings, &error);
  if (!p.transport) return false;
  p.peer = *p.transport->Connect("127.0.0.1:" + std::to_string(port));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!p.connected && std::chrono::steady_clock::now() < deadline) p.Pump(5);
  if (p.connected) p.Send(Hello{kProtocolVersion, "", nickname});
  return p.connected;
}

// The case as it was reported, against the real program with its default settings: a member
// stores 4 MB of buffered calls; a peer joins and leaves that room 80 times a second and reads
// slowly, coming back each time it is dropped. The program's peak memory stays within what
// docs/protocol.md writes down for one room and two peers.
TEST(RoomsProgramTest, JoinLeaveLooperCannotPushTheProgramPastItsBound) {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's shadow memory and freed-block quarantine are resident memory the
  // written bound does not count; the bound is checked in the normal build.
  GTEST_SKIP() << "resident memory is not the program's own under the address sanitizer";
#endif
  RoomsProgram program;
  int port = program.Port();
  ASSERT_GT(port, 0) << program.Output();
  long baselineKb = program.StatusKb("VmRSS:");

  RawENetPeer member;
  ASSERT_TRUE(Connect(member, port, 4 * 1024 * 1024, "Member"));
  member.Send(CreateRoom{"full", {}});
  for (int i = 0; i < 250; ++i) {
    member.transport->Send(
        member.peer, Channel::Reliable,
        Encode(SendRpc{
            1, "Keep", RpcMode::AllBuffered, {Value(std::string(16 * 1024, 'k'))}, {}, {}}));
    member.Pump();
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (member.transport->QueuedBytes(member.peer) > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    member.Pump(2);
  }
  ASSERT_TRUE(member.connected);

  int connections = 0, tooSlow = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    RawENetPeer looper;
    ASSERT_TRUE(Connect(looper, port, 4096, "Looper"));
    ++connections;
    auto nextRead = std::chrono::steady_clock::now();
    while (looper.connected && std::chrono::steady_clock::now() < end) {
      looper.Send(JoinRoom{"full"});
      looper.Send(LeaveRoom{false});
      if (std::chrono::steady_clock::now() >= nextRead) {
        nextRead += std::chrono::milliseconds(200);
        looper.Pump();
      }
      member.Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(12'500));
    }
    if (!looper.connected && looper.cause == DisconnectCause::TooSlow) ++tooSlow;
  }
  long peakKb = program.StatusKb("VmHWM:");
  EXPECT_TRUE(member.connected);
  EXPECT_GE(tooSlow, 1) << connections << " connections";

  // One room: twice its stored bytes plus 0.5 KiB per call; a peer: its queue and ENet's
  // incoming buffer. Two peers (the member and the looper of the moment).
  RoomServerSettings defaults;
  long roomKb = static_cast<long>(2 * defaults.maxStoredBytesPerRoom / 1024) +
                (defaults.maxBufferedCallsPerRoom + defaults.maxObjectsPerRoom) / 2;
  long peerKb = static_cast<long>(defaults.maxQueuedBytesPerPeer / 1024) +
                4 * static_cast<long>(defaults.maxReliableBytes + 1024) / 1024 + 2;
  long boundKb = baselineKb + roomKb + 2 * peerKb;
  EXPECT_LE(peakKb, boundKb) << "baseline " << baselineKb << " KiB";
  std::printf("baseline %ld KiB, peak %ld KiB, bound %ld KiB, %d connections, %d too slow\n",
              baselineKb, peakKb, boundKb, connections, tooSlow);
  EXPECT_EQ(program.StopAndWait(), 0);
  EXPECT_NE(program.Output().find("too slow"), std::string::npos);
}

TEST(RoomsProgramTest, NicknameWithANewlineForgesNoLogLine) {
  RoomsProgram program;
  int port = program.Port();
  ASSERT_GT(port, 0) << program.Output();
  RawENetPeer eve;
  ASSERT_TRUE(Connect(eve, port, 0, "Eve\n2026-12-25 00:00:00 [info] room service stopped"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (eve.connected && std::chrono::steady_clock::now() < deadline) eve.Pump(5);
  EXPECT_EQ(eve.cause, DisconnectCause::ProtocolAbuse);
  ASSERT_EQ(program.StopAndWait(), 0);
  const std::string& out = program.Output();
  EXPECT_NE(out.find("control characters in the nickname"), std::string::npos) << out;
  EXPECT_EQ(out.find("\n2026-12-25 00:00:00"), std::string::npos) << out;
}

}  // namespace
}  // namespace net

namespace net {
namespace {

// A player over real UDP, with short ENet time-outs so a vanished server is noticed in seconds.
struct Player {
  explicit Player(const std::string& name, int frontPort) {
    ENetSettings enet;
    enet.timeoutMinMs = 1000;
    enet.timeoutMaxMs = 3000;
    std::string error;
    transport = ENetTransport::CreateClient(enet, &error);
    RoomClientSettings settings;
    settings.nickname = name;
    settings.regions = {{"test", "127.0.0.1:" + std::to_string(frontPort)}};
    client = std::make_unique<RoomClient>(*transport, log, settings);
    client->Events().disconnected = [this](DisconnectCause c, const std::string&) { cause = c; };
    client->Events().rpcReceived = [this](const RpcEvent& e) { calls.push_back(e.operation); };
  }
  engine::Log log{engine::Log::Options{"player", false, ""}};
  std::unique_ptr<ENetTransport> transport;
  std::unique_ptr<RoomClient> client;
  DisconnectCause cause = DisconnectCause::Count;
  std::vector<std::string> calls;
};

// Steps every player until pred holds or the time is up.
bool PumpAll(std::vector<Player*> players, const std::function<bool()>& pred, int seconds = 10) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Player* p : players) p->client->Service(Now());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string Metrics(int port) {
  httplib::Client ops("127.0.0.1", port);
  auto page = ops.Get("/metrics");
  return page && page->status == 200 ? page->body : "";
}

bool Has(const std::string& page, const std::string& line) {
  return page.find(line + "\n") != std::string::npos;
}

// A front end with one shard of its own, and a second process that adds a shard from outside:
// it registers, its beats fill the directory, a room lands on it; killed mid-match, only its
// own room's players are told the room server is lost, and it leaves the directory, while the
// room on the other shard plays on.
TEST(ShardProgramTest, ShardOfAnotherProcessRegistersBeatsAndLeavesWhenKilled) {
  std::string config = ::testing::TempDir() + "rooms-shard-secret.json";
  {
    std::ofstream out(config);
    out << R"({"shardSecret": "a secret only these two processes know"})";
  }
  RoomsProgram front({"--shards", "1", "--config", config});
  int frontPort = front.PortAfter("front end listening on 127.0.0.1:");
  ASSERT_GT(frontPort, 0) << front.Output();
  int frontMetrics = front.MetricsPort();
  ASSERT_GT(frontMetrics, 0) << front.Output();

  RoomsProgram outside({"--front", "127.0.0.1:" + std::to_string(frontPort), "--config", config});
  int outsideMetrics = outside.MetricsPort();
  ASSERT_GT(outsideMetrics, 0) << outside.Output();
  ASSERT_TRUE(outside.WaitFor("registered with the front end")) << outside.Output();
  std::string page;
  auto until = [&](int port, const std::string& line) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      page = Metrics(port);
      if (Has(page, line)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  ASSERT_TRUE(until(frontMetrics, "partyrun_rooms_directory_shards 2")) << page;

  // Two rooms: the second goes to the shard the first did not load.
  Player a("A", frontPort), b("B", frontPort), c("C", frontPort), d("D", frontPort);
  std::vector<Player*> all = {&a, &b, &c, &d};
  for (Player* p : all) ASSERT_TRUE(p->client->Connect("test"));
  ASSERT_TRUE(PumpAll(all, [&] {
    return std::all_of(all.begin(), all.end(),
                       [](Player* p) { return p->client->IsConnectedAndReady(); });
  }));
  a.client->CreateRoom("11111", {});
  ASSERT_TRUE(PumpAll(all, [&] { return a.client->InRoom(); }));
  b.client->CreateRoom("22222", {});
  ASSERT_TRUE(PumpAll(all, [&] { return b.client->InRoom(); }));
  c.client->JoinRoom("11111");
  d.client->JoinRoom("22222");
  ASSERT_TRUE(PumpAll(all, [&] { return c.client->InRoom() && d.client->InRoom(); }));
  ASSERT_TRUE(until(outsideMetrics, "partyrun_rooms_players{shard=\"0\"} 2")) << page;
  ASSERT_TRUE(until(outsideMetrics, "partyrun_rooms_shard_registered{shard=\"0\"} 1")) << page;
  ASSERT_TRUE(until(frontMetrics, "partyrun_rooms_rooms{shard=\"0\"} 1")) << page;

  outside.Kill();
  // Whichever room the outside shard held: both its players hear the cause, within the time-out.
  auto lost = [](Player* p) { return !p->client->IsConnected(); };
  ASSERT_TRUE(PumpAll(all, [&] { return (lost(&a) && lost(&c)) || (lost(&b) && lost(&d)); }));
  bool firstLost = lost(&a);
  Player* gone[] = {firstLost ? &a : &b, firstLost ? &c : &d};
  Player* playing[] = {firstLost ? &b : &a, firstLost ? &d : &c};
  for (Player* p : gone) EXPECT_EQ(p->cause, DisconnectCause::ShardLost);
  ASSERT_TRUE(until(frontMetrics, "partyrun_rooms_directory_shards 1")) << page;

  // The room on the shard that lives plays on.
  playing[0]->client->Rpc(1, "StillHere", RpcMode::AllViaServer, {});
  ASSERT_TRUE(PumpAll(all, [&] { return playing[1]->calls.size() == 1; }));
  for (Player* p : playing) {
    EXPECT_TRUE(p->client->InRoom());
    EXPECT_EQ(p->cause, DisconnectCause::Count);
  }
  std::remove(config.c_str());
  front.StopAndWait();
}

}  // namespace
}  // namespace net
