// The real partyrun-rooms program: started on a free port, spoken to over UDP, stopped with
// SIGTERM; its peers must hear "shut down" and the program must exit cleanly.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <httplib.h>

#include "net/client/RoomClient.h"
#include "net/transport/ENetTransport.h"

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
            "--region", "test", "--metrics-port", "0", static_cast<char*>(nullptr));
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

 private:
  int PortAfter(const std::string& prefix) {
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

}  // namespace
}  // namespace net
