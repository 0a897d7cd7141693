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

#include "net/client/RoomClient.h"
#include "net/server/RoomServerSettings.h"
#include "net/transport/ENetTransport.h"
#include "tests/net/RawENetPeer.h"

namespace net {
namespace {

class RoomsProgram {
 public:
  RoomsProgram() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(PARTYRUN_ROOMS_BIN, PARTYRUN_ROOMS_BIN, "--port", "0", "--bind", "127.0.0.1",
            "--region", "test", static_cast<char*>(nullptr));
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
  int Port() {
    char line[512];
    while (out_ && fgets(line, sizeof line, out_)) {
      output_ += line;
      std::string text(line);
      auto at = text.find("listening on 127.0.0.1:");
      if (at != std::string::npos) return std::stoi(text.substr(at + 23));
    }
    return 0;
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

 private:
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
