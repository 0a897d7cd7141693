// partyrun-rooms: the room relay service that the peers of a room talk through.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>

#include "engine/core/Log.h"
#include "net/server/RoomService.h"
#include "net/server/ServerConfig.h"

namespace {

// SIGTERM and SIGINT are blocked and collected synchronously, so no handler and no global flag.
void WaitForStop(const sigset_t& signals) {
  // sigwait returns non-zero on an error and 0 once it has taken a signal of the set, so the loop
  // ends only on a real signal. The set must already be blocked in the process's threads.
  int received = 0;
  while (sigwait(&signals, &received) != 0) {
  }
}

void PrintLine(const engine::LogLine& line) {
  // The stamp is the time of printing, in UTC through gmtime. It takes 19 characters and a
  // terminator, well within the 32.
  std::time_t t = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
  std::printf("%s [%s] %s\n", stamp, engine::LogLevelName(line.level), line.text.c_str());
  // When stdout is a pipe or a file it is buffered in blocks; flushing per line shows each message
  // at once.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"partyrun-rooms: the Partyrun room relay service"};
  std::string config;
  std::string bind;
  // The numeric options start at values their range checks refuse, so a value still there after
  // parsing means the option was not given. The metrics port needs -2 for this, because -1 is a
  // real choice: no endpoint.
  int port = -1;
  std::string region;
  int maxPeers = -1;
  std::string metricsBind;
  int metricsPort = -2;
  int shards = -2;
  std::string front;
  std::string advertise;
  app.add_option("--config", config, "JSON settings file (command-line options win)");
  app.add_option("--bind", bind, "address to listen on (default 0.0.0.0)");
  app.add_option("--port", port, "UDP port (default 5055; 0 picks a free one)")
      ->check(CLI::Range(0, 65535));
  app.add_option("--region", region, "region name reported to clients (default local)");
  app.add_option("--max-peers", maxPeers, "most connected peers (default 4000)")
      ->check(CLI::Range(1, 4000));
  app.add_option("--metrics-bind", metricsBind,
                 "address of the health and metrics endpoint (default 127.0.0.1)");
  app.add_option("--metrics-port", metricsPort,
                 "TCP port of GET /health and GET /metrics (default 9055; 0 any free; -1 none)")
      ->check(CLI::Range(-1, 65535));
  app.add_option("--shards", shards,
                 "relays on threads of their own behind a front end on --port (their ports follow "
                 "it; 0: the front end alone); with --front, how many shards this host adds")
      ->check(CLI::Range(0, 64));
  app.add_option("--front", front,
                 "HOST:PORT of a front end to register this host's shards with (needs the "
                 "setting shardSecret)");
  app.add_option("--advertise", advertise,
                 "host name or address that clients reach this host's shards at");
  CLI11_PARSE(app, argc, argv);

  engine::Log log(engine::Log::Options{"partyrun-rooms", false, ""});
  // Attached before the settings are loaded, so that an error in the settings file is printed too.
  log.AddListener(PrintLine);

  net::RoomService::Options service;
  net::RoomServerRunner::Options& options = service.relay;
  // Values are laid down in three layers: this default, then the settings file, then the command
  // line. The order is what makes the options win over the file.
  options.server.maxPeers = 4000;
  if (!config.empty()) {
    std::string error;
    if (!net::LoadServerConfig(config, service, error)) {
      log.Error(error);
      // Bad settings exit with 2, while a service that fails to start exits with 1.
      return 2;
    }
  }
  if (!metricsBind.empty()) service.metrics.bind = metricsBind;
  // The test admits -1, so --metrics-port -1 can switch off an endpoint that the settings file
  // turns on.
  if (metricsPort >= -1) service.metrics.port = metricsPort;
  // Zero is a valid request, the front end alone, so the test is for zero or more.
  if (shards >= 0) service.shards = shards;
  if (!front.empty()) service.front = front;
  if (!advertise.empty()) service.advertiseHost = advertise;
  if (!bind.empty()) options.bind = bind;
  if (port >= 0) options.port = static_cast<uint16_t>(port);
  if (!region.empty()) options.server.region = region;
  if (maxPeers > 0) options.server.maxPeers = static_cast<uint32_t>(maxPeers);
  // The range check on --max-peers covers only the option; a larger number from the settings file
  // is caught here.
  if (options.server.maxPeers > 4000) {
    // One ENet host addresses at most 4095 peers; run more processes for more players.
    log.Error("max-peers above 4000 is not supported by one process");
    return 2;
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked before the service is made, so that threads it starts inherit the mask and the signals
  // stay pending for WaitForStop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  net::RoomService rooms(log, service);
  if (!rooms.Start()) return 1;
  // The wait is handed over as a callback that borrows the signal set, which lives in main for
  // longer than the call.
  rooms.Run([&] { WaitForStop(signals); });
  log.Info("room service stopped");
  return 0;
}
