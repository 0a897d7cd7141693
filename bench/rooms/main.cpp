// partyrun-rooms-load: a load generator for the room relay service, loopback only.
//   partyrun-rooms-load --rooms R --seconds S            (starts its own server in-process)
//   partyrun-rooms-load --host H --port P --rooms R --seconds S [--server-pid PID]
//   add --hostile for one peer that joins and leaves a room full of buffered calls meanwhile
//   add --procs K (with --port) to run the clients in K processes of their own

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/rooms/HostilePeer.h"
#include "bench/rooms/LoadGenerator.h"
#include "bench/rooms/LoadProcesses.h"
#include "engine/core/Log.h"
#include "net/server/RoomServerRunner.h"

namespace {

// Compares text only and resolves no name. main refuses any other host before it opens a socket or
// starts a process.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Finds a line such as "VmRSS:   5120 kB" and returns 5120: key includes the colon, and stol skips
// the blanks and stops at the unit. pid may also be "self". Gives -1 when the file cannot be read
// or has no such line.
long ReadStatusKb(const std::string& pid, const std::string& key) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  }
  return -1;
}

long ReadRssKb(const std::string& pid) {
  return ReadStatusKb(pid, "VmRSS:");
}

// The peak resident set since the process started.
long ReadPeakKb(const std::string& pid) {
  return ReadStatusKb(pid, "VmHWM:");
}

// User plus system CPU time of a whole process, its threads included. The kernel counts in clock
// ticks: 150 + 50 ticks at 100 per second make 2.0 seconds. Gives -1 when there is nothing to read
// for that pid.
double ReadCpuSeconds(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The second field is the program name in parentheses, which may itself hold blanks or a ')', so
  // counting starts after the last one, at field 3. Fields 14 and 15 are utime and stime.
  auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Covers the calling thread alone, so it has to run on the thread being measured.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The yardstick for the relay: one thread sending datagrams of a delivery's size to a loopback
// socket that another thread drains, as fast as it can. Datagrams per CPU second of the sender.
double RawSendtoPerCpuSecond(double seconds, size_t bytes) {
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  int tx = socket(AF_INET, SOCK_DGRAM, 0);
  if (rx < 0 || tx < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Binding to port 0 lets the system choose; getsockname writes the chosen port back into addr,
  // which sendto then uses as its destination.
  if (bind(rx, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(rx, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(rx);
    close(tx);
    return -1;
  }
  // recv gives up after 100 ms, so the drain thread looks at stop even when no datagram arrives.
  // Without this, join could wait forever.
  timeval timeout{0, 100'000};
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    std::vector<char> buffer(2048);
    while (!stop.load()) recv(rx, buffer.data(), buffer.size(), 0);
  });
  std::vector<char> payload(bytes, 'x');
  uint64_t sent = 0;
  double cpuStart = ThreadCpuSeconds();
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // The clock is read once per 256 sends, which keeps its cost small in the CPU being measured.
    // Failed sends are not counted, though their CPU is.
    for (int i = 0; i < 256; ++i) {
      if (sendto(tx, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                 sizeof addr) > 0) {
        ++sent;
      }
    }
  }
  double cpu = ThreadCpuSeconds() - cpuStart;
  stop = true;
  drain.join();
  close(rx);
  close(tx);
  return cpu > 0 ? static_cast<double>(sent) / cpu : -1;
}

std::string OwnExecutable() {
  std::vector<char> path(4096);
  // readlink adds no terminating zero, so the string is cut to the returned length. It is empty
  // when the link cannot be read.
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<size_t>(n)) : std::string();
}

// The load in processes of its own against a separate server: the server's CPU counts from the
// first send until the last process stops sending, its memory is read before the clients come,
// once they are all in and at the end.
int RunProcesses(const net::LoadOptions& options, int procs, const std::string& serverPid,
                 double rawSeconds) {
  bool server = !serverPid.empty();
  long rssBeforeKb = server ? ReadRssKb(serverPid) : -1;
  long rssReadyKb = -1;
  double cpuAtGo = 0, cpuAtStop = 0;
  net::LoadProcessOptions spread;
  spread.program = OwnExecutable();
  spread.procs = procs;
  // Both callbacks run inside RunLoadProcesses, on this thread, while the locals they capture are
  // alive. Here the CPU is read last, closest to the "go".
  spread.atReady = [&](uint64_t) {
    if (!server) return;
    rssReadyKb = ReadRssKb(serverPid);
    cpuAtGo = ReadCpuSeconds(serverPid);
  };
  spread.atStopped = [&] {
    if (server) cpuAtStop = ReadCpuSeconds(serverPid);
  };
  auto start = std::chrono::steady_clock::now();
  net::LoadProcessResult run = net::RunLoadProcesses(options, spread);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const net::LoadResult& r = run.load;
  double serverCpu = server ? cpuAtStop - cpuAtGo : -1;
  // 100 stream messages in rooms of 20 are due 1900 times, and 1881 arrivals make 99.000 percent.
  // With one client per room nothing is due, which counts as 100.
  uint64_t streamDue =
      r.streamSent * static_cast<uint64_t>(std::max(0, options.clientsPerRoom - 1));
  double streamPct = streamDue > 0 ? 100.0 * static_cast<double>(r.streamDelivered) /
                                         static_cast<double>(streamDue)
                                   : 100.0;
  // The generator's cost is spread over sends and deliveries alike: 2 CPU seconds for 400000 sent
  // and 600000 delivered are 2.00 us per message.
  uint64_t messages = r.sent + r.delivered;
  if (!r.connectedAll) {
    std::fprintf(stderr, "only %llu of %llu clients got into their rooms (%d processes failed)\n",
                 static_cast<unsigned long long>(r.ready),
                 static_cast<unsigned long long>(r.clients), run.failed);
  }
  // LoadProcessesTest finds this line by its leading "rooms=" and reads the values by key, so
  // renaming a key it uses breaks it. server_rss_kb is read while the arguments are evaluated,
  // after the workers have exited.
  std::printf(
      "rooms=%d clients=%llu ready=%llu sent=%llu rpc_sent=%llu stream_sent=%llu delivered=%llu "
      "rpc_delivered=%llu stream_delivered=%llu lost=%llu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f "
      "rpc_uplink_p99_ms=%.2f "
      "rpc_downlink_p99_ms=%.2f stream_delivered_pct=%.3f server_cpu_s=%.2f "
      "server_rss_before_kb=%ld server_rss_ready_kb=%ld server_rss_kb=%ld load_procs=%d "
      "load_cpu_s=%.2f load_cpu_total_s=%.2f load_us_per_message=%.2f wall_s=%.1f\n",
      options.rooms, static_cast<unsigned long long>(r.clients),
      static_cast<unsigned long long>(r.ready), static_cast<unsigned long long>(r.sent),
      static_cast<unsigned long long>(r.rpcSent), static_cast<unsigned long long>(r.streamSent),
      static_cast<unsigned long long>(r.delivered), static_cast<unsigned long long>(r.rpcDelivered),
      static_cast<unsigned long long>(r.streamDelivered), static_cast<unsigned long long>(r.lost),
      r.p50Ms, r.p99Ms, r.maxMs, r.uplink.PercentileMs(0.99), r.downlink.PercentileMs(0.99),
      streamPct, serverCpu, rssBeforeKb, rssReadyKb, server ? ReadRssKb(serverPid) : -1L, procs,
      r.cpuSeconds, run.lifetimeCpuSeconds,
      messages > 0 ? 1e6 * r.cpuSeconds / static_cast<double>(messages) : 0.0, wall);
  // Stdout into a pipe is buffered in blocks; flushing hands the summary to a reader before the
  // raw loop spends its seconds.
  std::fflush(stdout);
  // Runs after the load so that the two do not compete for CPU. 400000 deliveries against 800000
  // raw sends per CPU second print a ratio of 0.50.
  if (rawSeconds > 0 && serverCpu > 0) {
    double raw = RawSendtoPerCpuSecond(rawSeconds, 64);
    double relay = static_cast<double>(r.delivered) / serverCpu;
    std::printf("relay_deliveries_per_cpu_s=%.0f raw_sendto_per_cpu_s=%.0f ratio=%.2f\n", relay,
                raw, raw > 0 ? relay / raw : 0.0);
    std::fflush(stdout);
  }
  return r.connectedAll && run.failed == 0 ? 0 : 1;
}

}  // namespace

// Parses the options and takes one of three ways: a worker of --procs, the coordinator of --procs,
// or the load in this process, against its own server when no port is given. Once parsing
// succeeds, exit code 2 means a refused host or combination, 1 a run that did not start or
// complete, and 0 that all clients got into their rooms.
int main(int argc, char** argv) {
  CLI::App app{"partyrun-rooms-load: rooms of simulated players against a room service"};
  std::string host = "127.0.0.1";
  int port = 0;
  std::string serverPid;
  net::LoadOptions options;
  // Half the hardware threads, between 1 and 8: 16 or more give 8, and an unknown count, reported
  // as 0, gives 1.
  options.threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));
  app.add_option("--host", host, "room service host (loopback only)");
  // The range applies only to a given value, so port 0 below means that the option was left out.
  app.add_option("--port", port, "room service port; without it a server runs in-process")
      ->check(CLI::Range(1, 65535));
  app.add_option("--rooms", options.rooms, "rooms to fill")->check(CLI::Range(0, 1000));
  app.add_option("--clients-per-room", options.clientsPerRoom)->check(CLI::Range(1, 20));
  app.add_option("--seconds", options.seconds, "measured time")->check(CLI::Range(1, 600));
  app.add_option("--threads", options.threads, "client threads")->check(CLI::Range(1, 64));
  app.add_flag("--idle", options.idle, "join and send nothing (memory per idle peer)");
  double rawSeconds = 3;
  app.add_option("--raw-sendto-seconds", rawSeconds,
                 "after the load, time a raw sendto loop for comparison (0: skip)")
      ->check(CLI::Range(0.0, 60.0));
  app.add_option("--server-pid", serverPid, "pid of an external server to read CPU and RSS of");
  bool hostile = false;
  net::HostileOptions hostileOptions;
  app.add_flag("--hostile", hostile,
               "also run one peer that joins and leaves a room full of buffered calls, reading "
               "slowly, and comes back each time it is dropped");
  app.add_option("--hostile-cycles", hostileOptions.cyclesPerSecond, "its joins per second")
      ->check(CLI::Range(1, 1000));
  app.add_option("--hostile-calls", hostileOptions.bufferedCalls,
                 "buffered calls the room is filled with first")
      ->check(CLI::Range(1, 100000));
  app.add_option("--hostile-call-bytes", hostileOptions.callBytes, "bytes of each")
      ->check(CLI::Range(1, 60000));
  int procs = 0;
  app.add_option("--procs", procs,
                 "run the clients in this many processes of their own, their --threads shared "
                 "out among them (needs --port)")
      ->check(CLI::Range(0, 64));
  app.add_option("--first-room", options.firstRoom, "number of the first room to fill")
      ->check(CLI::Range(0, 1'000'000));
  bool worker = false;
  app.add_flag("--worker", worker, "one of the processes of --procs (talks on stdin and stdout)")
      ->group("");
  CLI11_PARSE(app, argc, argv);

  if (!IsLoopback(host)) {
    std::fprintf(stderr, "refusing a non-loopback host '%s': this tool only loads loopback\n",
                 host.c_str());
    return 2;
  }
  // In a worker, stdout carries the line protocol to the coordinator, so nothing else may be
  // printed there. This branch therefore comes before the log and server setup.
  if (worker) {
    options.address = host + ":" + std::to_string(port);
    return net::RunLoadWorker(options, STDIN_FILENO, STDOUT_FILENO);
  }
  if (procs > 0) {
    if (port == 0 || hostile) {
      std::fprintf(stderr, "--procs needs --port (a separate server) and no --hostile\n");
      return 2;
    }
    options.address = host + ":" + std::to_string(port);
    return RunProcesses(options, procs, serverPid, rawSeconds);
  }
  engine::Log log(engine::Log::Options{"rooms-load", false, ""});
  // Info lines are dropped and the rest goes to stderr, which leaves stdout to the figures.
  log.AddListener([](const engine::LogLine& line) {
    if (line.level != engine::LogLevel::Info) std::fprintf(stderr, "%s\n", line.text.c_str());
  });

  std::atomic<bool> stopServer{false};
  std::atomic<double> serverCpu{-1};
  std::thread serverThread;
  std::unique_ptr<net::RoomServerRunner> runner;
  if (port == 0) {
    net::RoomServerRunner::Options server;
    server.bind = "127.0.0.1";
    server.port = 0;
    // Sixteen slots beyond the players, at most 4000 in all: 10 rooms of 20 give 216.
    server.server.maxPeers =
        static_cast<uint32_t>(std::min(4000, options.rooms * options.clientsPerRoom + 16));
    server.statsIntervalMicros = 3600'000'000LL;
    runner = std::make_unique<net::RoomServerRunner>(log, server);
    if (!runner->Start()) return 1;
    // Start comes before the thread, because the port it picked is needed for the address.
    port = runner->Port();
    serverThread = std::thread([&] {
      runner->Run([&] { return stopServer.load(); });
      // Taken on the server thread itself at its end, as the clock is per thread.
      serverCpu = ThreadCpuSeconds();
    });
  }
  options.address = host + ":" + std::to_string(port);
  // Without a server pid the memory figures are of this process, which holds the clients and, when
  // no port was given, the server too.
  std::string memoryPid = serverPid.empty() ? "self" : serverPid;
  long rssBeforeKb = ReadRssKb(memoryPid);
  long rssFilledKb = -1;
  std::atomic<bool> stopHostile{false};
  std::atomic<bool> hostileFilled{false};
  net::HostileResult hostileResult;
  std::thread hostileThread;
  if (hostile) {
    hostileOptions.address = options.address;
    // The load starts only once hostileFilled is set, so rss_filled_kb is read before the players
    // come. hostileResult belongs to the thread until the join.
    hostileThread = std::thread(
        [&] { hostileResult = net::RunHostile(hostileOptions, stopHostile, hostileFilled); });
    while (!hostileFilled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    rssFilledKb = ReadRssKb(memoryPid);
  }
  // Taken after the fill, so an external server's CPU figure leaves that work out.
  double cpuBefore = serverPid.empty() ? 0 : ReadCpuSeconds(serverPid);

  net::LoadResult r = net::RunLoad(options);
  stopHostile = true;
  if (hostileThread.joinable()) hostileThread.join();
  long peakKb = ReadPeakKb(memoryPid);

  long rssKb = -1;
  double cpu = -1;
  if (!serverPid.empty()) {
    rssKb = ReadRssKb(serverPid);
    cpu = ReadCpuSeconds(serverPid) - cpuBefore;
  }
  if (serverThread.joinable()) {
    rssKb = ReadRssKb("self");  // clients and server together in this mode
    stopServer = true;
    serverThread.join();
    // Covers the server thread's whole life, so with --hostile the fill is included here.
    cpu = serverCpu.load();
  }
  if (!r.connectedAll) {
    std::fprintf(stderr, "only %llu of %llu clients got into their rooms\n",
                 static_cast<unsigned long long>(r.ready),
                 static_cast<unsigned long long>(r.clients));
  }
  std::printf(
      "rooms=%d clients=%llu sent=%llu delivered=%llu lost=%llu p50_ms=%.2f p99_ms=%.2f "
      "server_cpu_s=%.2f server_rss_kb=%ld\n",
      options.rooms, static_cast<unsigned long long>(r.clients),
      static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.delivered),
      static_cast<unsigned long long>(r.lost), r.p50Ms, r.p99Ms, cpu, rssKb);
  std::fflush(stdout);
  // cpu stays -1 for an external server without --server-pid, and the comparison is then left out.
  if (rawSeconds > 0 && cpu > 0) {
    double raw = RawSendtoPerCpuSecond(rawSeconds, 64);
    double relay = static_cast<double>(r.delivered) / cpu;
    std::printf("relay_deliveries_per_cpu_s=%.0f raw_sendto_per_cpu_s=%.0f ratio=%.2f\n", relay,
                raw, raw > 0 ? relay / raw : 0.0);
    std::fflush(stdout);
  }
  if (hostile) {
    std::printf(
        "hostile: filled=%d stored_bytes=%llu connections=%llu cycles=%llu dropped_too_slow=%llu "
        "dropped_abuse=%llu dropped_other=%llu rss_before_kb=%ld rss_filled_kb=%ld "
        "peak_kb=%ld rss_end_kb=%ld\n",
        hostileResult.filled ? 1 : 0, static_cast<unsigned long long>(hostileResult.storedBytes),
        static_cast<unsigned long long>(hostileResult.connections),
        static_cast<unsigned long long>(hostileResult.cycles),
        static_cast<unsigned long long>(hostileResult.droppedTooSlow),
        static_cast<unsigned long long>(hostileResult.droppedAbuse),
        static_cast<unsigned long long>(hostileResult.droppedOther), rssBeforeKb, rssFilledKb,
        peakKb, ReadRssKb(memoryPid));
    std::fflush(stdout);
  }
  std::fprintf(stderr,
               "max_ms=%.2f ready=%llu rpc_uplink_p50_ms=%.2f rpc_downlink_p50_ms=%.2f "
               "stream_p50_ms=%.2f\n",
               r.maxMs, static_cast<unsigned long long>(r.ready), r.uplinkP50Ms, r.downlinkP50Ms,
               r.streamP50Ms);
  return r.connectedAll ? 0 : 1;
}
